/*
 * Builds the two kinds of Location and turns view modes and side panel tabs into their stored
 * strings and back.
 */
#include "browser/Location.h"

#include <QDir>

Location Location::folder(const QString &path)
{
    Location location;
    location.m_kind = Kind::folder;
    // Equality compares this path as text, so two spellings of one folder match only if both were
    // standardized here.
    location.m_path = standardizedPath(path);
    return location;
}

Location Location::results(const QString &title, const QStringList &paths, bool stoppedAtLimit)
{
    Location location;
    location.m_kind = Kind::results;
    location.m_title = title;
    location.m_paths = paths;
    location.m_stoppedAtLimit = stoppedAtLimit;
    return location;
}

namespace ViewModes {

QString rawValue(ViewMode mode)
{
    switch (mode) {
    case ViewMode::list: return QStringLiteral("list");
    case ViewMode::tree: return QStringLiteral("tree");
    case ViewMode::columns: return QStringLiteral("columns");
    case ViewMode::grid: return QStringLiteral("grid");
    }
    // Reached only by a value outside the enumerators, which the switch lets through.
    return QStringLiteral("list");
}

std::optional<ViewMode> fromRaw(const QString &raw)
{
    // Searches through rawValue, so both directions share one set of strings; "grid" gives
    // ViewMode::grid, while "Grid" or an empty string gives nullopt.
    for (ViewMode mode : allCases) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace ViewModes

namespace SidePanels {

QString rawValue(SidePanel panel)
{
    return panel == SidePanel::assistant ? QStringLiteral("assistant") : QStringLiteral("info");
}

std::optional<SidePanel> fromRaw(const QString &raw)
{
    if (raw == u"info")
        return SidePanel::info;
    if (raw == u"assistant")
        return SidePanel::assistant;
    return std::nullopt;
}

} // namespace SidePanels
