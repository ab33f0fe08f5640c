#pragma once

#include "shell/VeltoCommands.h"

#include <QString>
#include <QStringList>

#include <memory>

class BrowserState;
struct ContextMenuHooks;

// The "Open With" submenu for a list of items: the applications of the first item's type
// (at most 12, the default one first) and "Other Application…"; the chosen application gets
// every item, each as one argument. Used by the item menu and the path bar's crumb menu.
// Main thread.
namespace OpenWithMenu {

// None when `paths` is empty. `isDirectory` tells whether the first item is a real folder.
std::optional<MenuEntry> entry(const QStringList &paths, bool firstIsDirectory,
                               const std::shared_ptr<const ContextMenuHooks> &hooks);

} // namespace OpenWithMenu

// A conversion the menus offer: its id (the target's extension, as BrowserState::convertSelection
// takes it) and its title for the items' kind.
struct ConvertOffer
{
    QString target;
    QString title;
};

// The "Convert To" submenu: the targets every item supports (folders skipped) and "Combine
// into One PDF" when the items hold more than one image or PDF. The conversions run through
// the pane's hand-offs; without them there is nothing to offer. Main thread.
namespace ConvertMenu {

// The targets every file among `paths` supports (Converter::commonTargets), titled for
// their one kind; an item's own format is not offered for it. Pure.
QList<ConvertOffer> commonTargets(const QStringList &paths, const std::function<bool(const QString &)> &isFolder);
// More than one image or PDF among the files. Pure.
bool canCombineIntoPDF(const QStringList &paths, const std::function<bool(const QString &)> &isFolder);

std::optional<MenuEntry> entry(BrowserState &state, const QStringList &paths);

} // namespace ConvertMenu
