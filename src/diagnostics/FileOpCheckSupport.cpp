#include "diagnostics/FileOpCheckSupport.h"

#include "diagnostics/SelfTest.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

OpOutcome selfTestRun(FileOps &ops, const QList<FileOp> &batch, const QString &title)
{
    QFuture<OpOutcome> future = ops.run(batch, title);
    if (!selfTestWait([&] { return future.isFinished(); }, 120'000)) {
        // An unfinished batch must not read as one that ran without failures.
        OpOutcome unfinished;
        for (const FileOp &op : batch)
            unfinished.failed.append({op, QStringLiteral("The batch “%1” did not finish within two minutes.").arg(title)});
        return unfinished;
    }
    return future.result();
}

void selfTestUndoWait(FileOps &ops)
{
    ops.undo();
    for (int round = 0; round < 200; ++round) {
        if (ops.busy().isEmpty() && !ops.isUndoing())
            continue;
        selfTestSleep(25);
    }
    selfTestSleep(50);
}

void selfTestPoll(const std::function<bool()> &done)
{
    for (int poll = 0; poll < 100 && !done(); ++poll)
        selfTestSleep(20);
}

QStringList failureMessages(const QList<std::pair<FileOp, QString>> &failed)
{
    QStringList messages;
    for (const auto &[op, message] : failed)
        messages.append(message);
    return messages;
}

std::optional<std::pair<FileOp, std::optional<QString>>>
lockedAppDestination(const QList<std::pair<FileOp, std::optional<QString>>> &done)
{
    for (const auto &entry : done) {
        const std::optional<QString> source = entry.first.source();
        if (source && itemName(*source) == QLatin1String("Locked.app"))
            return entry;
    }
    return std::nullopt;
}

void selfTestWriteText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

QString selfTestReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromUtf8(file.readAll());
}

QStringList selfTestListNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}
