#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class BrowserState;
class PaneModel;

// A saved set of browser tabs: for each tab the folder and view mode of its main pane and,
// when the tab was split, the second pane's folder and view mode. Values; compared and hashed
// over every field.
//
// The stored form (the setting "workspaces") is one JSON object per workspace:
//   {"id": "UPPER-CASE-UUID", "name": …, "tabs": [{"folder": …, "view": …, "other": …,
//    "otherView": …}, …], "saved": seconds since 2001-01-01 00:00:00 UTC with a fraction}
// "other" and "otherView" are left out when absent. Reading ignores unknown keys and the
// order of keys; a missing required key or a value of the wrong type makes the object
// unreadable. The view names are not checked on reading.
struct Workspace
{
    struct Tab
    {
        QString folder;                   // absolute path, no trailing slash ("/" for the root)
        QString view;                     // "list", "tree", "columns" or "grid"
        std::optional<QString> other;     // absent without a second pane or when it showed results
        std::optional<QString> otherView; // present whenever the tab had a second pane

        friend bool operator==(const Tab &, const Tab &) = default;

        QJsonObject toJson() const;
        static std::optional<Tab> fromJson(const QJsonValue &value);
    };

    QUuid id;
    QString name;
    QList<Tab> tabs;
    QDateTime saved;

    friend bool operator==(const Workspace &, const Workspace &) = default;

    QJsonObject toJson() const;
    static std::optional<Workspace> fromJson(const QJsonValue &value);

    // The stored date form: seconds since 2001-01-01 00:00:00 UTC.
    static double referenceSeconds(const QDateTime &date);
    static QDateTime fromReferenceSeconds(double seconds);
};

size_t qHash(const Workspace::Tab &tab, size_t seed = 0);
size_t qHash(const Workspace &workspace, size_t seed = 0);

// The tab as a workspace records it: the main pane's folder and view mode, the second pane's
// folder (absent while it shows a result list) and view mode. None when the main pane shows
// a result list. Reads only `location` and `viewMode`; `panes` may be null.
std::optional<Workspace::Tab> workspaceTab(const BrowserState &state, const PaneModel *panes);

// One line naming every tab's folder (and "| second pane"), tabs joined with ", ", by the
// display names of the places; the empty string for no tabs. Folders that are gone count too.
QString workspaceSummary(const Workspace &workspace);
