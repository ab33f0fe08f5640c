/*
 * Carries the open browser windows across launches as a JSON array under one settings key. Saving
 * writes the list as given, while loading skips or repairs what it cannot use, so one damaged
 * entry costs a tab or a window and not the whole list.
 */
#include "app/WindowSession.h"

#include "platform/Settings.h"

#include <QJsonArray>

namespace {

const QString sessionKey = QStringLiteral("browserWindows");

} // namespace

namespace WindowSession {

QList<SavedBrowserWindow> load(const Settings &settings)
{
    QList<SavedBrowserWindow> windows;
    const std::optional<QJsonArray> stored = settings.jsonArray(sessionKey);
    if (!stored)
        return windows;
    for (const QJsonValue &value : *stored) {
        const QJsonObject object = value.toObject();
        SavedBrowserWindow window;
        for (const QJsonValue &tab : object.value(QStringLiteral("tabs")).toArray()) {
            if (const std::optional<BrowserWindowRequest> request = BrowserWindowRequest::fromJson(tab.toObject()))
                window.tabs.append(*request);
        }
        if (window.tabs.isEmpty())
            continue;
        // The index is checked against the tabs that decoded, not those stored: with three stored
        // tabs, one of them unreadable, a stored 2 lies outside 0 to 1 and becomes 0. A missing or
        // non-numeric value gives 0 too.
        const int current = object.value(QStringLiteral("current")).toInt(0);
        window.current = current >= 0 && current < window.tabs.size() ? current : 0;
        windows.append(window);
    }
    return windows;
}

void save(Settings &settings, const QList<SavedBrowserWindow> &windows)
{
    QJsonArray array;
    for (const SavedBrowserWindow &window : windows) {
        QJsonArray tabs;
        for (const BrowserWindowRequest &request : window.tabs)
            tabs.append(request.toJson());
        array.append(QJsonObject{{QStringLiteral("tabs"), tabs}, {QStringLiteral("current"), window.current}});
    }
    settings.setJson(sessionKey, array);
}

} // namespace WindowSession
