#pragma once

// What the tests share: files in fixtures, file modes, batches of file operations, and
// waiting for work already on its way. Main thread. A helper that can fail records the
// failure with the running test (QVERIFY) and returns.

#include "core/DiskPool.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes `content` to `path`, making missing folders above it; an existing file is replaced.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Creates `path` as an empty file (emptying one that is there).
inline void touch(const QString &path)
{
    writeFile(path, {});
}

// Creates the file at `path` by its exact bytes (FileNames), names that are not UTF-8
// included, and writes `content`; whether it worked. Never replaces an item.
[[nodiscard]] inline bool writeExact(const QString &path, const QByteArray &content)
{
    const int fd = ::open(FileNames::toKernel(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// The contents of the file at the exact path `path`; "<missing>" when it cannot be opened.
inline QByteArray readExact(const QString &path)
{
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// chmod(2) of `path`; whether it worked.
[[nodiscard]] inline bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(FileNames::toKernel(path).constData(), mode) == 0;
}

// Whether file modes bind this process: root reads and writes whatever the modes say.
inline bool modesBind()
{
    return ::geteuid() != 0;
}

// Runs the batch on `ops` and waits for its outcome; an empty outcome when it does not
// finish within `timeoutMs`.
inline OpOutcome runBatch(FileOps &ops, const QList<FileOp> &batch, const QString &title, int timeoutMs = 60'000)
{
    QFuture<OpOutcome> future = ops.run(batch, title);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return {};
    return future.result();
}

// Lets every answer already on its way arrive: handles the main thread's events and waits
// for the shared thread pool and the pool of the window's disk questions in turn, `hops`
// times (a listing's answer takes one hop to the main thread, its preparation one to a
// worker and one back). Where a test shows that a stale answer changes nothing, the answer
// has then been dropped, not merely delayed. A worker held at a test's own gate holds this
// until the gate opens.
inline void waitForPendingWork(int hops = 6)
{
    for (int hop = 0; hop < hops; ++hop) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        QThreadPool::globalInstance()->waitForDone();
        diskQuestionPool()->waitForDone();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The paths of `names` inside `dir`, in order.
inline QStringList pathsIn(const QTemporaryDir &dir, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(dir.filePath(name));
    return paths;
}

// The original paths trash-cli lists, in its order.
inline QStringList trashList()
{
    QProcess p;
    p.start(QStringLiteral("trash-list"), {});
    p.waitForFinished(30000);
    QStringList paths;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // "2026-12-16 06:47:42 /path/to/item"
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3)
            paths.append(QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2)));
    }
    return paths;
}
