#pragma once

#include "fileops/FileOps.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Helpers shared by the self-test groups that drive FileOps. Main thread only; every
// wait keeps the event loop running so the engine's continuations and the undo runner
// get to work.

// Runs the batch on `ops` and waits for its outcome; after two minutes every operation
// counts as failed.
OpOutcome selfTestRun(FileOps &ops, const QList<FileOp> &batch, const QString &title);

// FileOps.undo, then waits (five seconds at most) until the engine has no batch and no
// undo left: undo runs in the background. Returns whether it drained. With nothing to undo
// it returns at once.
bool selfTestUndoWait(FileOps &ops);
// Waits the same way for undo requests already made.
bool selfTestUndoDrained(FileOps &ops);

// The message of each failure, in order.
QStringList failureMessages(const QList<std::pair<FileOp, QString>> &failed);

// The first done entry whose operation works on an item named "Locked.app".
std::optional<std::pair<FileOp, std::optional<QString>>>
lockedAppDestination(const QList<std::pair<FileOp, std::optional<QString>>> &done);

// Writes `text` as UTF-8, atomically; errors are ignored (fixtures).
void selfTestWriteText(const QString &path, const QString &text);
// The file's text, or "?" when it cannot be read.
QString selfTestReadText(const QString &path);
// The names in `folder` in the order the system lists them; empty when it cannot be read.
QStringList selfTestListNames(const QString &folder);
