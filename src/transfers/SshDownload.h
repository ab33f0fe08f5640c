#pragma once

#include "transfers/CopyMoveEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

class TransferControl;

// The engine of download jobs: named items of one remote folder into a local folder through
// one ssh run. The server's tar packs the items to its output, and Velto unpacks that stream
// itself (ServerUnpack) into a hidden staging folder inside the destination
// (".velto-download-" and 8 characters); each item is then renamed into the destination under
// a free name ("a 2.txt"), never over anything.
//
// What it promises:
// - Only the names asked for are placed, each a single path component (anything else the
//   stream holds is skipped); names are the remote's exact bytes.
// - Only regular files and folders are placed, never through a link; a link is placed only
//   as an asked name itself and only without `followLinks` (the person downloads the link);
//   other links, FIFOs and devices are left out, and the note or error says so.
// - Unpacking never restores owners or set-id bits; modes get the umask.
// - The staging folder is gone when the engine returns, whatever happened; a cancel leaves the
//   destination as it was.
// - Every placed item has a removeIfUnchanged undo step with its manifest.
// - With `followLinks` the server packs what links point to.
// Blocking: runs on the calling worker thread.
TransferOutcome downloadItems(const QStringList &names, const QString &from, const QString &host,
                              const QString &destination, qint64 totalBytes, bool followLinks,
                              TransferControl &control);

// A single remote file fetched for opening, into the open folder `folderFd` (its path
// `folder`, for texts) under its exact name, replacing the copy there in one rename (what
// else stands at the name is removed beneath `folderFd`, never followed). Links are
// followed on the server and never placed; anything but a regular file is refused. At most
// `maxBytes` bytes when given. No undo step: the folder is a cache.
// Blocking: runs on the calling worker thread.
TransferOutcome fetchItem(const QString &name, const QString &from, const QString &host, int folderFd,
                          const QString &folder, qint64 totalBytes, std::optional<qint64> maxBytes,
                          TransferControl &control);

// The script the server runs: arguments are the folder, then the names, which its tar takes
// as they are (backslashes included).
const QString &sshPackScript(bool followLinks);
