#pragma once

#include "transfers/CopyMoveEngine.h"

#include <QFuture>
#include <QString>

class TransferControl;
struct SelfTestContext;

// The transfer engine end to end (main run), and the transfer safety checks (extras).
void runTransferChecks(const SelfTestContext &context);
void runTransferSafetyChecks(const SelfTestContext &context);

// Single checks of the transfer group, on the files or the copy given, so that a broken
// premise can be shown to fail them.
// "copied bytes are identical": both files read, with equal digests.
void checkCopiedBytesIdentical(const QString &copy, const QString &original);
// "paused transfer copies nothing" and "cancel leaves no partial copy": `copy` runs the
// engine with `control`, which was paused before it started; both fail unless the engine
// was holding at the pause when it was cancelled. `unfinished` is what the copy would make.
void runPausedCopyChecks(TransferControl &control, QFuture<TransferOutcome> copy, const QString &unfinished);
