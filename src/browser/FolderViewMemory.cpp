#include "browser/FolderViewMemory.h"

#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

const QString folderViewsKey = QStringLiteral("folderViews");
const QString orderKey = QStringLiteral("folderViewsOrder");

} // namespace

std::optional<ViewMode> storedViewMode(const QString &folder)
{
    return storedViewMode(folder, Settings::shared());
}

std::optional<ViewMode> storedViewMode(const QString &folder, const Settings &settings)
{
    const std::optional<QJsonObject> views = settings.jsonObject(folderViewsKey);
    if (!views)
        return std::nullopt;
    const QJsonValue value = views->value(standardizedPath(folder));
    if (!value.isString())
        return std::nullopt;
    return ViewModes::fromRaw(value.toString());
}

void storeViewMode(ViewMode mode, const QString &folder)
{
    storeViewMode(mode, folder, Settings::shared());
}

void storeViewMode(ViewMode mode, const QString &folder, Settings &settings)
{
    const QString key = standardizedPath(folder);
    QJsonObject views = settings.jsonObject(folderViewsKey).value_or(QJsonObject());
    views.insert(key, ViewModes::rawValue(mode));

    // Oldest first: folders the dictionary holds but the order list does not (written by an
    // older version, or the list was lost) lead, in the dictionary's order.
    QStringList order;
    QSet<QString> listed;
    for (const QString &path : settings.stringList(orderKey)) {
        if (path != key && views.contains(path) && !listed.contains(path)) {
            order.append(path);
            listed.insert(path);
        }
    }
    QStringList unlisted;
    for (auto it = views.constBegin(); it != views.constEnd(); ++it) {
        if (it.key() != key && !listed.contains(it.key()))
            unlisted.append(it.key());
    }
    order = unlisted + order;
    order.append(key);

    // One folder at most per store, so a dictionary that is already too big shrinks no faster
    // than folders are added.
    if (views.size() > maxFolderViews) {
        views.remove(order.takeFirst());
    }
    settings.setJson(folderViewsKey, views);
    settings.setStringList(orderKey, order);
}

void forgetViewModes(Settings &settings)
{
    settings.remove(folderViewsKey);
    settings.remove(orderKey);
}
