#pragma once

#include "shell/VeltoCommands.h"

#include <memory>

class BrowserState;
struct ContextMenuHooks;

// The context menu of a listing's empty area: new items, paste, playing the folder's music,
// the AI organizer, the duplicate finder and folder compare, the view, sort and group
// choices and the folder commands. In a result list (or a remote folder) the entries that
// need a local folder are disabled and "Play All in Folder" is left out. Main thread.
namespace BackgroundMenu {

// Whether the listing holds an audio file that is not a folder (walks until the first one).
bool hasAudioItem(const BrowserState &state);

QList<MenuEntry> entries(BrowserState &state, const std::shared_ptr<const ContextMenuHooks> &hooks);

} // namespace BackgroundMenu
