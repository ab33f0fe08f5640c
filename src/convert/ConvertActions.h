#pragma once

#include "convert/Converter.h"

#include <QFuture>
#include <QStringList>

class FileOps;
class QThreadPool;

// The convert and combine actions of the file-operation engine: new files beside the
// sources, each action one undoable change. Called on the main thread; the work runs on
// the archive pool. Each action:
//   - sets the engine's `busy` while it works ("Converting a.wav", "Converting 2 of 5"),
//   - writes every output under a hidden ".velto-convert-" name and moves it to a free
//     final name (never replacing anything), removing the staging item after a failure,
//   - pushes one undo group whose steps remove what it made while it is unchanged, writes
//     one activity entry, reports failures together in `lastError`, increases `generation`,
//   - and finishes its future once all that is in place, holding the items made in order.
// Cancelling the future stops the tool that runs (its process group is killed) and takes
// away what the action had made so far: a cancelled action leaves nothing and no undo
// group. An action that finds nothing to do changes nothing at all.
namespace ConvertActions {

// Every item that can become `target` (folders other than .rtfd packages skipped), one
// after another, as "<name>.<ext>" beside it ("Song 2.mp3" when taken); a PDF of several
// pages becomes a folder of page images named after it.
QFuture<QStringList> convert(FileOps &ops, const QStringList &items, ConvertTarget target);

// The images and PDFs among `items`, in order, into "Combined.pdf" in the first one's folder.
QFuture<QStringList> combineIntoPDF(FileOps &ops, const QStringList &items);

// Where archive and conversion work runs: two at a time, apart from the shared pool,
// since a tool may hold its thread for minutes.
QThreadPool &pool();

} // namespace ConvertActions
