/*
 * Blocks opens by holding back the answers to their fanotify permission events. readEvents() takes
 * in the queued events, notes each path and either answers or keeps the descriptor. No thread does
 * this, so events are handled only when waitForHeld, openFully, seen or the destructor runs it.
 */
#include "FileGate.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

FileGate::FileGate()
{
    // FAN_NONBLOCK makes a read of the empty queue fail instead of wait, which is how readEvents()
    // ends.
    m_fd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (m_fd < 0)
        m_reason = QStringLiteral("fanotify permission events are not available here (%1); they need root")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

FileGate::~FileGate()
{
    if (m_fd < 0)
        return;
    readEvents();
    for (const int eventFd : std::as_const(m_held))
        allow(eventFd);
    ::close(m_fd); // the kernel lets anything still waiting go
}

bool FileGate::guard(const QString &path)
{
    // Without FAN_ONDIR, opening a folder would raise no event.
    return m_fd >= 0
        && fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, QFile::encodeName(path).constData()) == 0;
}

void FileGate::readEvents()
{
    alignas(fanotify_event_metadata) char buffer[8192];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // An event without a descriptor, such as a queue overflow, has nothing to answer.
            if (event->fd < 0)
                continue;
            char target[4096];
            const ssize_t size = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(event->fd)).constData(),
                                            target, sizeof target - 1);
            // readlink adds no terminator, hence the explicit size. A failure still adds an empty
            // entry, keeping the count right.
            m_seen.append(size > 0 ? QString::fromLocal8Bit(target, size) : QString());
            if (m_open)
                allow(event->fd);
            else
                m_held.append(event->fd);
        }
    }
}

void FileGate::allow(int eventFd)
{
    // The kernel matches the answer by descriptor, so closing comes after the write.
    const fanotify_response response{eventFd, FAN_ALLOW};
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &response, sizeof response);
    ::close(eventFd);
}

bool FileGate::waitForHeld(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        readEvents();
        return m_seen.size() >= count;
    }, timeoutMs);
}

void FileGate::openFully()
{
    // Set first, so that readEvents() answers what is still queued instead of holding it.
    m_open = true;
    readEvents();
    // Emptying m_held keeps the destructor from answering and closing these descriptors again.
    for (const int eventFd : std::exchange(m_held, {}))
        allow(eventFd);
}

QStringList FileGate::seen()
{
    readEvents();
    return m_seen;
}
