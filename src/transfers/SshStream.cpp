/*
 * Moves bytes from one descriptor to another until the input ends, a call fails or the control
 * reports a cancel. When an opening line is set, a first phase discards input through that line
 * and forwards whatever followed it in the same read; the main loop carries on from the next
 * unread byte. Both phases ask the control before each piece and add to the same byte count. A
 * return with no flag set means end of input or cancel.
 */
#include "transfers/SshStream.h"

#include "platform/ChildProcess.h"
#include "transfers/TransferControl.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

bool StreamPump::skipOpening(int from, int to, TransferControl &control)
{
    const QByteArray line = '\n' + opening + '\n';
    QByteArray seen;
    char buffer[65536];
    for (;;) {
        if (control.waitWhilePaused())
            return false;
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            readFailed = got < 0;
            openingMissing = true;
            return false;
        }
        // A line split between two reads is still found: with a 10-byte line and 100 bytes seen,
        // the search resumes at 91, so the last 9 old bytes are looked at again.
        const qsizetype searchFrom = std::max<qsizetype>(seen.size() - line.size() + 1, 0);
        seen.append(buffer, got);
        const qsizetype at = seen.indexOf(line, searchFrom);
        if (at >= 0) {
            const qsizetype rest = at + line.size();
            if (!writeAll(to, seen.constData() + rest, seen.size() - rest)) {
                writeFailed = true;
                return false;
            }
            bytes += seen.size() - rest;
            return true;
        }
        if (seen.size() > openingLimit + line.size()) {
            openingMissing = true;
            return false;
        }
    }
}

void StreamPump::run(int from, int to, qint64 expectedBytes, TransferControl &control)
{
    if (!opening.isEmpty() && !skipOpening(from, to, control))
        return;
    // Bigger pipes mean fewer wake-ups per megabyte; refused sizes just stay as they are.
    ::fcntl(from, F_SETPIPE_SZ, int(pieceBytes));
    ::fcntl(to, F_SETPIPE_SZ, int(pieceBytes));
    bool canSplice = true;
    std::vector<char> buffer;
    for (;;) {
        if (control.waitWhilePaused())
            return;
        ssize_t moved = -1;
        if (canSplice) {
            moved = ::splice(from, nullptr, to, nullptr, size_t(pieceBytes), SPLICE_F_MOVE | SPLICE_F_MORE);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved < 0 && errno == EPIPE) {
                writeFailed = true;
                return;
            }
            // The refused call moved nothing, so read and write take over at the same byte, for
            // the rest of this run.
            if (moved < 0 && (errno == EINVAL || errno == ENOSYS)) {
                canSplice = false;
                continue;
            }
            if (moved < 0) {
                readFailed = true;
                return;
            }
        } else {
            if (buffer.empty())
                buffer.resize(size_t(pieceBytes));
            moved = ::read(from, buffer.data(), buffer.size());
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved < 0) {
                readFailed = true;
                return;
            }
            if (moved > 0 && !writeAll(to, buffer.data(), moved)) {
                writeFailed = true;
                return;
            }
        }
        if (moved == 0)
            return;
        bytes += moved;
        // Tar headers and padding make the stream longer than the files in it, hence the cap:
        // 10240 bytes moved against 1000 expected show as 1000.
        control.setCurrent(std::min(bytes, expectedBytes));
    }
}
