#pragma once

#include "shell/VeltoCommands.h"

#include <QStringList>

#include <memory>

class BrowserState;
class QMenu;
class QPoint;
class QWidget;

// Draws menu descriptions (MenuEntry) as a QMenu: titles with the shortcut that the menu bar
// or the key handler binds shown after a tab (never bound here, so a key keeps one owner),
// check marks, disabled and hidden entries, section headings, inert text lines, colour
// swatches and submenus. The entries live as long as the menu. Main thread.
namespace ContextMenu {

void fill(QMenu &menu, const QList<MenuEntry> &entries);
std::unique_ptr<QMenu> build(const QList<MenuEntry> &entries, QWidget *parent = nullptr);

// The item menu for `paths` (the background menu when empty), with the process's hooks.
std::unique_ptr<QMenu> forItems(BrowserState &state, const QStringList &paths, QWidget *parent = nullptr);
// Builds it and shows it at `globalPos` until it closes.
void exec(BrowserState &state, const QStringList &paths, const QPoint &globalPos, QWidget *parent);

// The window's part of the hooks: the chooser and message dialogs and the new tab.
void installWindowHooks();

} // namespace ContextMenu
