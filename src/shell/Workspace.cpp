/*
 * Turns workspaces into JSON and back, hashes them, captures one tab from live panes and names a
 * workspace's folders in one line. Writing starts at the workspace and asks each tab for its
 * object; reading goes the same way and gives nothing as soon as one part does not fit, so a
 * caller gets a complete workspace or none. Dates pass through one pair of conversions that works
 * in whole milliseconds.
 */
#include "shell/Workspace.h"

#include "browser/BrowserState.h"
#include "core/Volumes.h"
#include "browser/PaneModel.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds: the epoch of the stored dates.
constexpr qint64 workspaceDateEpoch = 978307200;

// The writer and the reader share these keys. Changing a required one makes stored workspaces
// unreadable, while changing "other" or "otherView" silently loses the second pane, because
// unknown keys are ignored.
const QString workspaceIdKey = QStringLiteral("id");
const QString workspaceNameKey = QStringLiteral("name");
const QString workspaceTabsKey = QStringLiteral("tabs");
const QString workspaceSavedKey = QStringLiteral("saved");
const QString tabFolderKey = QStringLiteral("folder");
const QString tabViewKey = QStringLiteral("view");
const QString tabOtherKey = QStringLiteral("other");
const QString tabOtherViewKey = QStringLiteral("otherView");

// A required string: nothing when missing or not a string.
std::optional<QString> requiredJsonString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// An optional string: absent when missing or null; `ok` false when of another type.
std::optional<QString> optionalJsonString(const QJsonObject &object, const QString &key, bool &ok)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // `ok` is only ever cleared here, so the caller sets it to true first and can test it once
    // after several reads.
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

// Absent and empty text compare as different, so each takes its own path here; both carry the seed
// on.
size_t hashOptionalText(const std::optional<QString> &value, size_t seed)
{
    // An absent value hashes as a marker no string produces.
    return value ? qHash(*value, seed) : qHash(quint64(0x9e3779b97f4a7c15ULL), seed);
}

} // namespace

QJsonObject Workspace::Tab::toJson() const
{
    QJsonObject object{{tabFolderKey, folder}, {tabViewKey, view}};
    if (other)
        object.insert(tabOtherKey, *other);
    // Written independently of "other": a second pane that showed a result list has a view but no
    // folder.
    if (otherView)
        object.insert(tabOtherViewKey, *otherView);
    return object;
}

std::optional<Workspace::Tab> Workspace::Tab::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> folder = requiredJsonString(object, tabFolderKey);
    const std::optional<QString> view = requiredJsonString(object, tabViewKey);
    if (!folder || !view)
        return std::nullopt;
    bool ok = true;
    Tab tab{*folder, *view, optionalJsonString(object, tabOtherKey, ok), optionalJsonString(object, tabOtherViewKey, ok)};
    if (!ok)
        return std::nullopt;
    return tab;
}

QJsonObject Workspace::toJson() const
{
    QJsonArray tabList;
    for (const Tab &tab : tabs)
        tabList.append(tab.toJson());
    // Upper case is the stored form; reading accepts either case.
    return {{workspaceIdKey, id.toString(QUuid::WithoutBraces).toUpper()},
            {workspaceNameKey, name},
            {workspaceTabsKey, tabList},
            {workspaceSavedKey, referenceSeconds(saved)}};
}

std::optional<Workspace> Workspace::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> idText = requiredJsonString(object, workspaceIdKey);
    const std::optional<QString> name = requiredJsonString(object, workspaceNameKey);
    const QJsonValue tabList = object.value(workspaceTabsKey);
    const QJsonValue saved = object.value(workspaceSavedKey);
    // A missing key yields an undefined value, which is neither an array nor a number, so this
    // test covers absence as well as a wrong type.
    if (!idText || !name || !tabList.isArray() || !saved.isDouble())
        return std::nullopt;
    // Only the 36-character hyphenated form, in either case.
    const QUuid id = idText->size() == 36 ? QUuid::fromString(*idText) : QUuid();
    if (id.isNull())
        return std::nullopt;
    Workspace workspace{id, *name, {}, fromReferenceSeconds(saved.toDouble())};
    // One bad tab rejects the whole workspace rather than shortening it, while an empty array is
    // accepted and gives a workspace without tabs.
    for (const QJsonValue &element : tabList.toArray()) {
        std::optional<Tab> tab = Tab::fromJson(element);
        if (!tab)
            return std::nullopt;
        workspace.tabs.append(*tab);
    }
    return workspace;
}

double Workspace::referenceSeconds(const QDateTime &date)
{
    // The subtraction is done in integer milliseconds, so only the final division is in floating
    // point: 978307201500 ms less 978307200000 leaves 1500, which gives 1.5.
    return double(date.toMSecsSinceEpoch() - workspaceDateEpoch * 1000) / 1000.0;
}

QDateTime Workspace::fromReferenceSeconds(double seconds)
{
    // Rounding undoes the small error of the stored fraction, where truncating could lose a
    // millisecond: 1.5 becomes 1500 and then 978307201500 ms.
    return QDateTime::fromMSecsSinceEpoch(workspaceDateEpoch * 1000 + qint64(std::llround(seconds * 1000.0)),
                                          Qt::UTC);
}

size_t qHash(const Workspace::Tab &tab, size_t seed)
{
    // Each result seeds the next hash, so the order of the fields counts. Only fields that
    // operator== compares may go in, or equal tabs could hash differently.
    seed = qHash(tab.folder, seed);
    seed = qHash(tab.view, seed);
    seed = hashOptionalText(tab.other, seed);
    return hashOptionalText(tab.otherView, seed);
}

size_t qHash(const Workspace &workspace, size_t seed)
{
    seed = qHash(workspace.id, seed);
    seed = qHash(workspace.name, seed);
    for (const Workspace::Tab &tab : workspace.tabs)
        seed = qHash(tab, seed);
    return qHash(workspace.saved, seed);
}

std::optional<Workspace::Tab> workspaceTab(const BrowserState &state, const PaneModel *panes)
{
    if (!state.location().isFolder())
        return std::nullopt;
    Workspace::Tab tab{state.location().folderPath(), ViewModes::rawValue(state.viewMode()), std::nullopt, std::nullopt};
    // A null `panes` and a missing second pane end the same way, with both optional fields absent.
    if (const BrowserState *other = panes ? panes->other() : nullptr) {
        if (other->location().isFolder())
            tab.other = other->location().folderPath();
        tab.otherView = ViewModes::rawValue(other->viewMode());
    }
    return tab;
}

QString workspaceSummary(const Workspace &workspace)
{
    QStringList parts;
    for (const Workspace::Tab &tab : workspace.tabs) {
        // Only a recorded folder adds the second name. Tabs showing A beside B, then C alone, give
        // "A | B, C"; a second pane with just a view is not mentioned.
        QString part = locationDisplayName(tab.folder);
        if (tab.other)
            part += QStringLiteral(" | ") + locationDisplayName(*tab.other);
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}
