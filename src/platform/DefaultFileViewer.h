#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Settings;

// Velto as the desktop's file manager: the folder type "inode/directory" opens with
// "velto.desktop", an entry Velto installs for the user in $XDG_DATA_HOME/applications.
// `xdg-mime` reads and writes the choice (the user's mimeapps.list), so every desktop that
// honours the freedesktop defaults agrees with what Velto reports.
//
// Claiming the role remembers the handler that was there before (the setting
// "previousFolderHandler"); giving it back restores that one, or, when there was none,
// takes Velto's line out of $XDG_CONFIG_HOME/mimeapps.list so the desktop's own choice
// returns; either way the entry Velto installed is removed again. Nothing else in
// mimeapps.list changes.
//
// Every function runs xdg-mime and blocks for as long as it takes: call it on a worker.
namespace DefaultFileViewer {

inline const QString folderType = QStringLiteral("inode/directory");
inline const QString entryName = QStringLiteral("velto.desktop");
inline const QString previousHandlerKey = QStringLiteral("previousFolderHandler");

// The desktop entry's text for the program at `program`; none when the path cannot be
// written into an Exec line (a line break in it).
std::optional<QByteArray> desktopEntry(const QString &program);
// $XDG_DATA_HOME/applications/velto.desktop.
QString desktopEntryPath();
// One argument as the Exec key writes it: quoted only when it holds a reserved character
// (xdg-mime's own lookup reads the first word unquoted), '%' doubled, then the key's own
// backslash escape.
QString execArgument(const QString &argument);

// What `xdg-mime query default inode/directory` prints (the desktop entry's file name),
// empty when no handler is set or xdg-mime is missing.
QString folderHandler();
bool isDefaultFileViewer();
// Installs the entry for `program`, remembers the earlier handler, sets Velto. True when the
// handler is Velto afterwards.
bool makeDefaultFileViewer(Settings &settings, const QString &program);
// Gives the role back. True when the handler is not Velto afterwards (also when it never was).
bool restoreDesktopAsDefault(Settings &settings);

} // namespace DefaultFileViewer
