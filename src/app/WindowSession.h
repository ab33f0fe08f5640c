#pragma once

#include "shell/BrowserWindowRequest.h"

#include <QList>

class Settings;

// The browser windows to bring back at the next launch: per top-level window its tabs (each
// a BrowserWindowRequest: id and folder) and the current tab. Kept in the setting
// "browserWindows" as JSON: [{"tabs": [{"id": …, "folder": …}, …], "current": 0}, …].
struct SavedBrowserWindow
{
    QList<BrowserWindowRequest> tabs;
    int current = 0;

    friend bool operator==(const SavedBrowserWindow &, const SavedBrowserWindow &) = default;
};

namespace WindowSession {

// The saved windows; a tab that does not decode is left out, a window without tabs too, and
// a current index out of range becomes 0.
QList<SavedBrowserWindow> load(const Settings &settings);
// Replaces the saved windows (the settings file follows at the next turn of the event loop).
void save(Settings &settings, const QList<SavedBrowserWindow> &windows);

} // namespace WindowSession
