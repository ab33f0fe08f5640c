/*
 * Starts engine work, then spins the event loop through selfTestWait until it ends or a time limit
 * passes, so a stuck engine fails a check instead of hanging the run. The remaining functions pick
 * results apart or read and write small fixtures.
 */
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

bool selfTestUndoDrained(FileOps &ops)
{
    // Both conditions are needed: an undo may be under way while no batch is listed as busy, and
    // the reverse.
    return selfTestWait([&] { return ops.busy().isEmpty() && !ops.isUndoing(); }, 5000);
}

bool selfTestUndoWait(FileOps &ops)
{
    ops.undo();
    return selfTestUndoDrained(ops);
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
        // Operations without a source path are skipped.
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
    // The question mark keeps an unreadable file apart from an empty one, which gives an empty
    // string.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromUtf8(file.readAll());
}

QStringList selfTestListNames(const QString &folder)
{
    // Hidden brings in dot files, and System brings in broken links, which Qt otherwise leaves
    // out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}
