#pragma once

#include "transfers/CopyMoveEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

class TransferControl;

// The engine of send jobs: local items into a folder on an ssh host that has nothing but a
// POSIX shell and the usual tools. One batch travels as one tar stream: the local tar packs
// the items to its output, the engine copies that in pieces of 1 MiB into the input of one ssh
// run, and on the server a short receive script unpacks it into a hidden folder made by mktemp
// inside the destination and moves each item into place under a free name ("a 2.txt"),
// printing the names it used.
//
// What it promises:
// - Each item goes to tar as "-C PARENT ./NAME", so no name is ever read as an option, and
//   with --no-unquote, so a backslash in a name is a backslash; the server gets its folder as
//   one quoted argument.
// - The script runs framed (RemoteShell::framedScript): what the server's login files print
//   is not taken for names placed, and a script that did not reach its end is a failure.
// - Unpacking on the server never restores owners, permissions or set-id bits.
// - A cancelled or cut stream leaves nothing partial on the server: the hidden folder goes
//   with the script's end. A move into place that fails stops the script without removing
//   anything (the item stays in the hidden folder, the error says where).
// - Pause holds the stream between pieces; cancel ends both processes (with their groups)
//   within about 100 ms, or 2 s later when one ignores SIGTERM.
// - Only bytes are counted into the control; sends create nothing locally and have no undo.
// Blocking: runs on the calling worker thread.
TransferOutcome sendItems(const QStringList &sources, const QString &host, const std::optional<QString> &dir,
                          qint64 totalBytes, TransferControl &control);

// One tar stream through one ssh run: the items (no two with one name) into the folder.
// `renamed`, when given, receives how many of them the server gave another name.
TransferOutcome sendBatch(const QStringList &items, const QString &host, const std::optional<QString> &dir,
                          qint64 batchBytes, TransferControl &control, int *renamed = nullptr);

// The script the server runs; its one argument is the folder (empty: ~/Downloads).
const QString &sshReceiveScript();

// The sources split into batches in which no two items share a last path component, in
// order: each goes into the first batch without its name. Pure.
QList<QStringList> sendBatches(const QStringList &sources);

// The line of a tool's error output worth showing: the last one that is neither a "Warning:"
// line of ssh nor tar's closing "Exiting with failure status…"; empty when none. Pure.
QString meaningfulErrorLine(const QString &errorOutput);
