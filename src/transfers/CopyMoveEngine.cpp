#include "transfers/CopyMoveEngine.h"

#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "transfers/TransferChecks.h"

#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

TransferDisk TransferDisk::system()
{
    TransferDisk disk;
    disk.copyItem = [](const QString &from, const QString &to, const CopyOptions &options) {
        return FileCopier::copyItem(from, to, options);
    };
    disk.moveItem = [](const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole) {
        return FileCopier::moveItem(from, to, options, copiedWhole);
    };
    disk.moveToTrash = Trash::moveToTrash;
    disk.rename = FileSystem::renameNoReplace;
    return disk;
}

namespace {

// The copier's sentences name the item they failed on; the top item's name goes in front
// only when that was an item inside it.
QString failureSentence(const QString &name, const QString &text)
{
    if (text.startsWith(name + QLatin1Char(' ')))
        return text;
    return name + QStringLiteral(": ") + text;
}

QString reasonFor(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

struct Placed
{
    SystemError error;
    bool byRename = false;
    // A copy's record of what it made, from the copier's own look at each item.
    TreeManifest made;
    // A move across volumes copied the item whole, then could not remove all of the original.
    bool copiedWhole = false;

    bool arrived() const { return !error.failed() || copiedWhole; }
};

class EngineRun
{
public:
    EngineRun(const QString &destination, bool isMove, TransferJob::Conflict conflict, TransferControl &control,
              const TransferDisk &disk)
        : m_destination(destination)
        , m_isMove(isMove)
        , m_conflict(conflict)
        , m_control(control)
        , m_disk(disk)
    {
    }

    enum class Next { goOn, stop, fail };

    Next item(const QString &source);
    // The outcome after the last item, or after a cancel: with the note of skipped items.
    TransferOutcome finish();
    // The outcome after a failure: its sentence, and no note.
    TransferOutcome failed();

private:
    struct Item
    {
        QString source;
        QString name;
        bool folder = false;
        qint64 size = 0;
    };

    Placed place(const Item &item, const QString &target);
    Next replace(const Item &item, const QString &target);
    // The undo step for an item that arrived at `target` whole.
    void arrived(const Item &item, const QString &target, const Placed &placed);

    QString m_destination;
    bool m_isMove;
    TransferJob::Conflict m_conflict;
    TransferControl &m_control;
    const TransferDisk &m_disk;
    TransferOutcome m_outcome;
    QString m_failure;
    int m_skipped = 0;
    // Items the maker's check left alone: its phrase and the item's name, in order.
    QList<std::pair<QString, QString>> m_leftAlone;
};

Placed EngineRun::place(const Item &item, const QString &target)
{
    Placed placed;
    if (m_isMove) {
        const int code = m_disk.rename(item.source, target);
        if (code == 0) {
            placed.byRename = true;
            m_control.finishItem(item.size, 1);
            return placed;
        }
        if (code != EXDEV) {
            placed.error = FileSystem::errorFor(code, item.source, QStringLiteral("moved"));
            return placed;
        }
    }
    qint64 copied = 0;
    int started = 0;
    int counted = 0; // the finished files of this item the control has been told of
    // Progress goes to the control at most every 50 ms: a tree of small files would
    // otherwise take the lock several times per file for figures sampled four times a second.
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now();
    QString latest; // the file being copied, until the control has it
    bool latestNew = false;
    auto publish = [&] {
        const Clock::time_point now = Clock::now();
        if (now < due)
            return;
        due = now + std::chrono::milliseconds(50);
        // A file starting inside a folder means the one before it is finished.
        const int finished = std::max(0, started - 1);
        m_control.update(copied, finished - counted, latestNew ? &latest : nullptr);
        counted = finished;
        latestNew = false;
    };
    CopyOptions options;
    options.progress = [&](qint64 done) {
        copied = done;
        publish();
    };
    options.isCancelled = [&] { return m_control.waitWhilePaused(); };
    options.fileStarted = [&](const QString &name) {
        ++started;
        latest = name;
        latestNew = true;
        publish();
    };
    if (!m_isMove) {
        options.placed = [&placed](const QByteArray &path, const struct statx &facts) {
            placed.made.items.insert(FileNames::fromKernel(path), FileOps::manifestItem(facts));
        };
    }
    placed.error = m_isMove ? m_disk.moveItem(item.source, target, options, &placed.copiedWhole)
                            : m_disk.copyItem(item.source, target, options);
    if (placed.arrived()) {
        // The copier counted every byte of every regular file; a link counts its own size.
        if (item.folder) {
            m_control.addFiles(std::max(0, started - 1) - counted);
            m_control.finishItem(copied, started > 0 ? 1 : 0);
        } else {
            m_control.finishItem(std::max(copied, item.size), 1);
        }
    } else {
        m_control.setCurrent(0);
    }
    return placed;
}

void EngineRun::arrived(const Item &item, const QString &target, const Placed &placed)
{
    m_outcome.created.append(target);
    if (!m_isMove) {
        // The copier saw every item it made; a walk of the copy is only for a copier that
        // told nothing (a test's stand-in).
        const bool told = placed.made.items.contains(QString());
        m_outcome.undo.append(UndoStep::removeIfUnchanged(target, told ? placed.made : FileOps::treeManifest(target)));
        return;
    }
    if (!placed.error.failed()) {
        m_outcome.undo.append(UndoStep::moveBack(target, item.source));
        return;
    }
    // Part of the original stayed. A file that could not be removed is still whole, so
    // undoing may remove the copy; a folder may be half gone, so its copy is left alone.
    if (!item.folder)
        m_outcome.undo.append(UndoStep::removeIfUnchanged(target, FileOps::treeManifest(target)));
    m_failure = placed.error.message;
}

EngineRun::Next EngineRun::item(const QString &given)
{
    if (m_control.waitWhilePaused())
        return Next::stop;
    Item item;
    item.source = standardizedPath(given);
    item.name = itemName(item.source);
    struct stat st;
    if (::lstat(FileNames::toKernel(item.source).constData(), &st) != 0) {
        m_failure = FileNames::shown(item.name) + QStringLiteral(" no longer exists");
        return Next::fail;
    }
    item.folder = S_ISDIR(st.st_mode);
    item.size = item.folder ? 0 : qint64(st.st_size);
    if (!canTransferInto(item.source, m_destination, false)) {
        m_failure = (m_isMove ? QStringLiteral("Can't move %1 into itself") : QStringLiteral("Can't copy %1 into itself"))
                        .arg(FileNames::shown(item.name));
        return Next::fail;
    }
    if (m_isMove && !canTransferInto(item.source, m_destination, true)) {
        m_control.finishItem(item.size, 0); // already where it should go
        return Next::goOn;
    }
    const bool inDestination = liesInFolder(item.source, m_destination);
    const QString plain = childPath(m_destination, item.name);
    // A name taken between the choice and the placing is decided again.
    for (int attempt = 0;; ++attempt) {
        // Asked on every attempt: what holds the name may have changed since the last.
        if (const std::optional<QString> reason = m_control.checkItem(item.source, plain)) {
            m_leftAlone.append({*reason, item.name});
            m_control.finishItem(item.size, 0);
            return Next::goOn;
        }
        QString target = plain;
        if (existsOnDisk(target)) {
            if (inDestination) {
                target = uniqueDestination(m_destination, item.name, true);
            } else if (m_conflict == TransferJob::Conflict::keepBoth) {
                target = uniqueDestination(m_destination, item.name, false);
            } else if (m_conflict == TransferJob::Conflict::skip) {
                ++m_skipped;
                m_control.finishItem(item.size, 0);
                return Next::goOn;
            } else {
                return replace(item, target);
            }
        }
        m_control.beginItem(item.name);
        const Placed placed = place(item, target);
        if (placed.error.code == EEXIST && !placed.copiedWhole && attempt < 8)
            continue;
        if (placed.arrived()) {
            arrived(item, target, placed);
            return m_failure.isEmpty() ? Next::goOn : Next::fail;
        }
        if (m_control.isCancelled())
            return Next::stop; // the copier removed what it had made
        m_failure = placed.byRename ? placed.error.message : failureSentence(FileNames::shown(item.name), placed.error.message);
        return Next::fail;
    }
}

EngineRun::Next EngineRun::replace(const Item &item, const QString &target)
{
    const QString temporary =
        childPath(m_destination, QStringLiteral(".velto-replace-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_control.beginItem(item.name);
    const Placed placed = place(item, temporary);
    // A move took the item away from its source: on a failure it goes back there.
    const bool tookSource = m_isMove && placed.arrived();
    QString failure;
    bool cancelled = false;
    QString trashed;
    bool trashedKnown = false;
    std::optional<QString> leftAlone;
    if (!placed.arrived()) {
        failure = placed.error.message;
    } else if (m_control.waitWhilePaused()) {
        cancelled = true;
    } else if ((leftAlone = m_control.checkItem(item.source, target))) {
        // The copy took a while: the item it would replace is asked about once more.
    } else {
        const Trash::Result result = m_disk.moveToTrash(target);
        if (result.error.failed()) {
            failure = result.error.message;
        } else {
            trashed = result.trashedPath;
            trashedKnown = !trashed.isEmpty();
            if (const int code = m_disk.rename(temporary, target))
                failure = reasonFor(code);
        }
    }
    if (failure.isEmpty() && !cancelled && !leftAlone) {
        if (trashedKnown)
            m_outcome.undo.append(UndoStep::moveBack(trashed, target));
        arrived(item, target, placed);
        return m_failure.isEmpty() ? Next::goOn : Next::fail;
    }
    // Put everything back; what fails here is left as it is. The new item is never removed
    // when it is the only copy (a move already took it from its source).
    if (existsOnDisk(temporary)) {
        if (tookSource)
            m_disk.moveItem(temporary, item.source, CopyOptions(), nullptr);
        else
            removeItemQuietly(temporary);
    }
    if (trashedKnown && !existsOnDisk(target))
        FileOps::undoStep(UndoStep::moveBack(trashed, target));
    if (leftAlone) {
        m_leftAlone.append({*leftAlone, item.name});
        return Next::goOn;
    }
    if (cancelled || m_control.isCancelled())
        return Next::stop;
    m_failure = QStringLiteral("Couldn't replace %1: %2").arg(FileNames::shown(itemName(target)), failure);
    return Next::fail;
}

TransferOutcome EngineRun::finish()
{
    QStringList parts;
    if (m_skipped > 0)
        parts.append(QStringLiteral("skipped %1").arg(m_skipped));
    // "2 left alone, changed since the compare: “a.txt”, “b.txt”", one part per phrase.
    QStringList reasons;
    for (const auto &[reason, name] : std::as_const(m_leftAlone)) {
        if (!reasons.contains(reason))
            reasons.append(reason);
    }
    constexpr qsizetype namesShown = 5;
    for (const QString &reason : std::as_const(reasons)) {
        QStringList names;
        for (const auto &[why, name] : std::as_const(m_leftAlone)) {
            if (why == reason)
                names.append(QStringLiteral("\u201C") + FileNames::shown(name) + QStringLiteral("\u201D"));
        }
        QString list = names.mid(0, namesShown).join(QStringLiteral(", "));
        if (names.size() > namesShown)
            list += QStringLiteral(" and %1 more").arg(names.size() - namesShown);
        parts.append(QStringLiteral("%1 left alone, %2: %3").arg(names.size()).arg(reason, list));
    }
    if (!parts.isEmpty())
        m_outcome.note = parts.join(QStringLiteral("; "));
    return std::move(m_outcome);
}

TransferOutcome EngineRun::failed()
{
    m_outcome.error = m_failure;
    m_outcome.note.reset();
    return std::move(m_outcome);
}

} // namespace

TransferOutcome copyOrMoveItems(const QStringList &sources, const QString &destination, bool isMove,
                                TransferJob::Conflict conflict, TransferControl &control, const TransferDisk &disk)
{
    const QString folder = standardizedPath(destination);
    if (const std::optional<FileOpError> error = FileOps::ensureFolder(folder)) {
        TransferOutcome outcome;
        outcome.error = error->description();
        return outcome;
    }
    EngineRun run(folder, isMove, conflict, control, disk);
    for (const QString &source : sources) {
        switch (run.item(source)) {
        case EngineRun::Next::goOn: continue;
        case EngineRun::Next::stop: return run.finish();
        case EngineRun::Next::fail: break;
        }
        return run.failed();
    }
    return run.finish();
}
