#include "platform/MountWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountWatcher::MountWatcher(const QString &mountInfoPath, QObject *parent)
    : QObject(parent)
    , m_path(mountInfoPath)
{
    if (m_path.startsWith(QLatin1String("/proc/"))) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) {
            // POLLPRI is what the exception notifier waits for; the kernel clears it in poll.
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::changed);
        }
        return;
    }
    m_files = new QFileSystemWatcher(this);
    m_files->addPath(m_path);
    connect(m_files, &QFileSystemWatcher::fileChanged, this, [this] {
        // A file replaced by rename leaves the watch: watch the new one.
        if (!m_files->files().contains(m_path))
            m_files->addPath(m_path);
        Q_EMIT changed();
    });
}

MountWatcher &MountWatcher::shared()
{
    static MountWatcher *watcher = new MountWatcher(QString::fromLatin1(systemTable), QCoreApplication::instance());
    return *watcher;
}

MountWatcher::~MountWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}
