#pragma once

#include <QByteArray>
#include <QtGlobal>

class TransferControl;

// Copies a tar stream from one child's output pipe into another child's input pipe, in
// pieces of at most 1 MiB (moved inside the kernel with splice where it can), counting the
// bytes into the control as `current` (capped at the expected total). Pause holds between
// pieces; a cancel stops it. Blocking: the engine's worker thread.
struct StreamPump
{
    qint64 bytes = 0;        // moved so far
    bool writeFailed = false; // the reading child went away
    bool readFailed = false;

    // When set, what comes before the line "\n" + `opening` + "\n" on the input is dropped
    // with the line itself (a server's login files may print text before a framed script's
    // output; RemoteShell::framedScript). Of that text at most `openingLimit` bytes are read;
    // `openingMissing` says the line did not come, and nothing was moved.
    QByteArray opening;
    bool openingMissing = false;

    static constexpr qint64 pieceBytes = 1'048'576;
    static constexpr qint64 openingLimit = 1'048'576;

    // Runs until the input ends, a write fails or the job is cancelled.
    void run(int from, int to, qint64 expectedBytes, TransferControl &control);

private:
    bool skipOpening(int from, int to, TransferControl &control);
};
