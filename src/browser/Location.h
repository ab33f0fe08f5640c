#pragma once

#include "platform/Paths.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>


// What a pane shows: a folder, or a titled list of items from anywhere. Paths are local
// file paths; a folder's path is stored standardized, a result list keeps its order.
class Location
{
public:
    enum class Kind { folder, results };

    Location() = default;
    static Location folder(const QString &path);
    // `stoppedAtLimit`: the search that made the list stopped at its limit, so more items
    // match than the list holds.
    static Location results(const QString &title, const QStringList &paths, bool stoppedAtLimit = false);

    Kind kind() const { return m_kind; }
    bool isFolder() const { return m_kind == Kind::folder; }
    bool isResults() const { return m_kind == Kind::results; }
    // The folder's path; empty for a result list.
    QString folderPath() const { return isFolder() ? m_path : QString(); }
    // The result list's title and items; empty for a folder.
    QString title() const { return m_title; }
    const QStringList &paths() const { return m_paths; }
    bool stoppedAtLimit() const { return m_stoppedAtLimit; }

    // Folders by path; result lists by title and by their paths in order; never across kinds.
    friend bool operator==(const Location &a, const Location &b)
    {
        if (a.m_kind != b.m_kind)
            return false;
        return a.isFolder() ? a.m_path == b.m_path : a.m_title == b.m_title && a.m_paths == b.m_paths;
    }

private:
    Kind m_kind = Kind::folder;
    QString m_path;
    QString m_title;
    QStringList m_paths;
    bool m_stoppedAtLimit = false;
};

// How a folder is shown. The raw value is what "viewMode" and "folderViews" store.
enum class ViewMode { list, tree, columns, grid };

namespace ViewModes {
constexpr ViewMode allCases[] = {ViewMode::list, ViewMode::tree, ViewMode::columns, ViewMode::grid};
QString rawValue(ViewMode mode);
// Exactly one of the four raw values: no trimming, no case folding.
std::optional<ViewMode> fromRaw(const QString &raw);
// Tree and columns show the items of subfolders beside those of the folder.
inline bool isHierarchical(ViewMode mode) { return mode == ViewMode::tree || mode == ViewMode::columns; }
} // namespace ViewModes

// The tab of the side panel.
enum class SidePanel { info, assistant };

namespace SidePanels {
QString rawValue(SidePanel panel);
std::optional<SidePanel> fromRaw(const QString &raw);
} // namespace SidePanels

Q_DECLARE_METATYPE(Location)
