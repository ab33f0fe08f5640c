#pragma once

class BrowserWindow;
class Scenes;

// Gives a browser window its menu bar (every top-level window has its own). For now File
// (New Window, New Tab, Close Tab, Close Window, Quit) and Window (the tab keys, Activity,
// Mail, Velto Help, Settings…); the full menu bar with its commands on the focused pane
// replaces this file. Menu items reuse the window's own actions, so each key has one owner.
// Main thread.
void installMenuBar(BrowserWindow &window, Scenes &scenes);
