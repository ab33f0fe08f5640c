#pragma once

#include "transfers/CopyMoveEngine.h"

#include <QString>
#include <QStringList>

class TransferControl;

// The engine of download jobs, and of a single remote file fetched for opening: named items of
// one remote folder into a local folder through one ssh run. The server's tar packs the items
// to its output, the engine copies that in pieces of 1 MiB into a local tar that unpacks into
// a hidden staging folder inside the destination (".velto-download-" and 8 characters), and
// each item is then renamed into the destination under a free name ("a 2.txt"), never over
// anything.
//
// What it promises:
// - Only the names asked for are placed, each a single path component (anything else the
//   stream holds goes with the staging folder); names are the remote's exact bytes.
// - Unpacking never restores owners, permissions or set-id bits.
// - The staging folder is gone when the engine returns, whatever happened; a cancel leaves the
//   destination as it was.
// - Every placed item has a removeIfUnchanged undo step with its manifest.
// - With `followLinks` the server packs what links point to (a fetched link brings its file).
// Blocking: runs on the calling worker thread.
TransferOutcome downloadItems(const QStringList &names, const QString &from, const QString &host,
                              const QString &destination, qint64 totalBytes, bool followLinks,
                              TransferControl &control);

// The script the server runs: arguments are the folder, then the names, which its tar takes
// as they are (backslashes included).
const QString &sshPackScript(bool followLinks);
