#include "transfers/SshStream.h"

#include "platform/ChildProcess.h"
#include "transfers/TransferControl.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

void StreamPump::run(int from, int to, qint64 expectedBytes, TransferControl &control)
{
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
        control.setCurrent(std::min(bytes, expectedBytes));
    }
}
