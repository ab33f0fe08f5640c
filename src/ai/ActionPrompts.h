#pragma once

#include <QString>

// The ready-made requests that the toolbar's AI menu, the menu bar's AI menu and the item
// menu's AI submenu send to a pane's chat agent, each word for word as if the person had typed it.
namespace ActionPrompts {

QString organizeFolder();
QString renameSelection();
QString suggestTags();
QString cleanUpFolder();
QString sortIntoFolders();

} // namespace ActionPrompts
