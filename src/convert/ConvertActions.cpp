/*
 * Turns chosen items into converted files or one combined PDF, as background actions that can be
 * undone. Both actions hand ActionRunner::start a job that filters the items, writes each output
 * to a staging path, and has ActionRunner::place move it to its final name. The job gathers paths,
 * undo steps and error text in a Result. A staging path is removed whenever its output is not
 * placed, so each new exit between converting and placing must do the same.
 */
#include "convert/ConvertActions.h"

#include "convert/ActionRunner.h"
#include "convert/ConvertTools.h"
#include "core/CancellationFlag.h"
#include "core/WorkPools.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QThreadPool>

#include <sys/stat.h>

namespace ConvertActions {
namespace {

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A real folder (not a link to one), other than a rich-text package.
bool isSkippedFolder(const QString &path)
{
    // lstat looks at the link itself, so a link to a folder is not skipped. An item that can't be
    // examined isn't skipped either and is left to the Converter checks.
    struct stat info;
    if (::lstat(FileNames::toKernel(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return QFileInfo(path).suffix().toLower() != QLatin1String("rtfd");
}

QString failureLine(const QString &item, const FileOpError &error)
{
    return FileNames::shown(nameOf(item)) + QStringLiteral(": ") + error.message;
}

} // namespace

// Created on first use, at most two threads wide, with idle threads ending after 30 seconds. The
// pool is never deleted; addWorkPool is told of it once, when it is made.
QThreadPool &pool()
{
    static QThreadPool *archivePool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(30'000);
        addWorkPool(made);
        return made;
    }();
    return *archivePool;
}

QFuture<QStringList> convert(FileOps &ops, const QStringList &items, ConvertTarget target)
{
    // `items` and `target` are captured by value, so the job does not depend on the caller's
    // variables.
    return ActionRunner::start(ops, [items, target](const ActionRunner::Busy &busy, const CancellationFlag &cancel) {
        ActionRunner::Result result;
        result.undoLabel = QStringLiteral("Convert");
        QStringList chosen;
        for (const QString &item : items) {
            // Items that can't become `target` are dropped without an error; only when none remain
            // does the action report that there was nothing to do.
            if (!isSkippedFolder(item) && Converter::targets(item).contains(target))
                chosen.append(item);
        }
        if (chosen.isEmpty()) {
            result.nothingToDo = true;
            return result;
        }
        QStringList failures;
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            // Stops before the next item. Outputs already placed stay in the result with their
            // undo steps.
            if (cancel.isCancelled())
                break;
            const QString &item = chosen.at(i);
            busy(chosen.size() == 1 ? QStringLiteral("Converting ") + FileNames::shown(nameOf(item))
                                    : QStringLiteral("Converting %1 of %2").arg(i + 1).arg(chosen.size()));
            const QString staging = ConvertTools::stagingPath(item, Converter::rawValue(target));
            const Converter::Outcome outcome = Converter::convert(item, target, staging, &cancel);
            // An output finished just as the user cancelled is discarded too. Errors are noted
            // only without a cancellation, as stopping a conversion can itself make it fail.
            if (outcome.error || cancel.isCancelled()) {
                FileSystem::removeTree(staging);
                if (outcome.error && !cancel.isCancelled())
                    failures.append(failureLine(item, *outcome.error));
                continue;
            }
            const QFileInfo info(item);
            // Only the last extension is dropped: "photo.v2.png" gives "photo.v2". A name such as
            // ".png" has nothing before its dot, so the whole name is kept as the base.
            const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
            const QString name = outcome.isFolder ? base : base + u'.' + Converter::rawValue(target);
            const ActionRunner::Placed placed = ActionRunner::place(staging, info.path(), name);
            // One item's failure doesn't end the run; the others are still converted and placed.
            // `placed.step` is read only once there is no error.
            if (placed.error) {
                FileSystem::removeTree(staging);
                failures.append(failureLine(item, *placed.error));
                continue;
            }
            result.made.append(placed.path);
            result.steps.append(*placed.step);
        }
        // One line per failed item. The error can stand beside a filled `made` list when only some
        // items failed.
        if (!failures.isEmpty())
            result.error = QStringLiteral("Couldn't convert ") + failures.join(u'\n');
        return result;
    });
}

// All or nothing, unlike convert: one failure ends the action with no output. The chosen items are
// passed on in the order they were given.
QFuture<QStringList> combineIntoPDF(FileOps &ops, const QStringList &items)
{
    return ActionRunner::start(ops, [items](const ActionRunner::Busy &busy, const CancellationFlag &cancel) {
        ActionRunner::Result result;
        result.undoLabel = QStringLiteral("Combine into PDF");
        QStringList chosen;
        for (const QString &item : items) {
            if (isSkippedFolder(item))
                continue;
            const std::optional<Converter::Kind> kind = Converter::kind(item);
            if (kind == Converter::Kind::image || kind == Converter::Kind::pdf)
                chosen.append(item);
        }
        if (chosen.isEmpty()) {
            result.nothingToDo = true;
            return result;
        }
        busy(QStringLiteral("Combining into PDF"));
        // Taken from the first item that passed the filter, which need not be the first one
        // selected. The staging path starts from the same item.
        const QString folder = QFileInfo(chosen.first()).path();
        const QString staging = ConvertTools::stagingPath(chosen.first(), QStringLiteral("pdf"));
        if (const std::optional<FileOpError> failed = Converter::combineIntoPDF(chosen, staging, &cancel)) {
            FileSystem::removeTree(staging);
            // A cancelled run returns an empty result without an error text.
            if (!cancel.isCancelled())
                result.error = QStringLiteral("Couldn't combine into PDF: ") + failed->message;
            return result;
        }
        const ActionRunner::Placed placed = ActionRunner::place(staging, folder, QStringLiteral("Combined.pdf"));
        if (placed.error) {
            FileSystem::removeTree(staging);
            result.error = QStringLiteral("Couldn't combine into PDF: ") + placed.error->message;
            return result;
        }
        result.made.append(placed.path);
        result.steps.append(*placed.step);
        return result;
    });
}

} // namespace ConvertActions
