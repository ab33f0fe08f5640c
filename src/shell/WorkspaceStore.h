#pragma once

#include "shell/Workspace.h"

#include <QJsonArray>
#include <QObject>

#include <functional>

class ActivityLog;
class Settings;

// The saved workspaces, kept in the setting "workspaces" (a JSON array, see Workspace), in
// the order they were first saved. One shared store for the process; tests make their own.
//
// The stored array is read element by element: an element that does not decode is kept as
// it was, raw, and written back after the readable ones at every write, so one damaged
// workspace never costs the others. A stored value that is no JSON array at all is copied to
// "workspacesUnreadable" before the first write replaces it; an earlier copy there is never
// replaced (the next free "workspacesUnreadable2", "…3" takes it). Neither is ever dropped
// unless the person removes it.
//
// Main thread only; every change writes the setting at once and then emits changed().
class WorkspaceStore : public QObject
{
    Q_OBJECT

public:
    inline static const QString key = QStringLiteral("workspaces");
    inline static const QString unreadableKey = QStringLiteral("workspacesUnreadable");

    // What the store reaches outside itself. The shell installs them on the shared store.
    struct Hooks
    {
        // The tabs of the browser window that was key most recently, in tab order.
        std::function<QList<Workspace::Tab>()> captureTabs;
        std::function<void()> beep;
        std::function<QDateTime()> now; // null: the clock
        // Opens a workspace in the windows (the sidebar and the menus ask the store).
        std::function<void(const Workspace &workspace)> open;
    };

    static WorkspaceStore &shared();

    // Loads from `settings` at once; `log` null: ActivityLog::shared() when something is recorded.
    explicit WorkspaceStore(Settings &settings, ActivityLog *log = nullptr, QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    const QList<Workspace> &all() const { return m_all; }
    const Workspace *find(const QUuid &id) const;
    // The first workspace whose name equals `name` ignoring case (lower-cased, compared exactly).
    const Workspace *findByName(const QString &name) const;
    // The compact JSON texts of the stored elements that could not be read, in stored order.
    QStringList unreadable() const;
    // The whole stored text when it was no JSON array; empty otherwise.
    QString unreadableText() const { return m_unreadableText; }

    // The tabs save() would store now (the capture hook's answer).
    QList<Workspace::Tab> currentTabs() const;

    // Stores the current tabs under `name`: a workspace of that name (ignoring case) keeps
    // its id, spelling and place and takes the tabs and the date; else a new one is appended.
    // Records "Saved workspace “name”" in the activity log. Beeps and changes nothing when
    // there are no tabs to store.
    void save(const QString &name);
    // The workspace takes the current tabs and the date; nothing when there are none or the
    // id is unknown. Nothing is recorded.
    void update(const QUuid &id);
    // A new name (kept as typed, no check against the other names); an empty or blank one
    // changes nothing.
    void rename(const QUuid &id, const QString &name);
    // Removes every workspace with the id.
    void remove(const QUuid &id);
    // Opens the workspace with the id through the open hook; nothing when it is unknown.
    void open(const QUuid &id) const;
    // Writes the workspaces (and the unreadable elements) to the setting.
    void persist();

Q_SIGNALS:
    // After every change of all(), once the setting is written.
    void changed();

private:
    void load();
    QDateTime now() const;

    Settings &m_settings;
    ActivityLog *m_log = nullptr;
    Hooks m_hooks;
    QList<Workspace> m_all;
    QJsonArray m_unreadable;
    QString m_unreadableText;
};
