#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

// Tells when the mount table changes, so the places that list volumes refresh. The kernel
// marks /proc/self/mountinfo with POLLPRI after every mount and unmount; the event loop
// polls for it, so no thread waits. Any other file (a test's table) is watched for writes.
// Main thread; `changed` may come once for several mounts made together.
class MountWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr char systemTable[] = "/proc/self/mountinfo";

    explicit MountWatcher(const QString &mountInfoPath = QString::fromLatin1(systemTable), QObject *parent = nullptr);
    // The process's watcher of the system table, made on first use (main thread) and kept
    // until the application ends.
    static MountWatcher &shared();
    ~MountWatcher() override;

    const QString &path() const { return m_path; }

Q_SIGNALS:
    void changed();

private:
    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_files = nullptr;
};
