// The transfer engine end to end on real files: measuring, a copy with progress, the three
// conflict policies with the undo of a replace, a move, a paused and then stopped copy, and
// a copy through the shared queue that lands on the undo stack. Then the safety checks: a
// replace that fails half way and measuring a folder of many files.
#include "diagnostics/TransferChecks.h"

#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "core/FileHashing.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Tags.h"
#include "remote/RemoteListing.h"
#include "transfers/CopyMoveEngine.h"
#include "transfers/TransferManager.h"
#include "transfers/TransferMeasure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the engine on a worker and keeps the event loop going until it returns.
TransferOutcome engineRun(const QStringList &sources, const QString &destination, bool isMove,
                          TransferJob::Conflict conflict, const std::shared_ptr<TransferControl> &control)
{
    // Captured by value, so the worker has its own lists and a share of the control, whatever
    // happens to the caller's.
    QFuture<TransferOutcome> run = QtConcurrent::run([=] {
        return copyOrMoveItems(sources, destination, isMove, conflict, *control);
    });
    selfTestWait([&] { return run.isFinished(); }, 600'000);
    // result() blocks until the engine returns, so the callers get a real outcome even when the
    // wait above gave up.
    return run.result();
}

// The size must be a multiple of four: the buffer is filled in 32-bit words, and a remainder would
// stay uninitialised. 3,000,000 bytes are 750,000 words. A short write counts as failure.
bool writeRandom(const QString &path, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
}

// Reads the file back to learn whether the write worked.
bool writeText(const QString &path, const QString &text)
{
    selfTestWriteText(path, text);
    return selfTestReadText(path) == text;
}

} // namespace

// Compares SHA-256 digests, so neither file's bytes have to be compared side by side.
void checkCopiedBytesIdentical(const QString &copy, const QString &original)
{
    // Two files that cannot be read have equal (missing) digests: that is no copy.
    const std::optional<QString> copied = sha256OfFile(copy);
    selfTestCheck(copied && copied == sha256OfFile(original), QStringLiteral("copied bytes are identical"));
}

// Expects a control that was paused before the copy started, the future of that copy, and the path
// the copy would have created.
void runPausedCopyChecks(TransferControl &control, QFuture<TransferOutcome> copy, const QString &unfinished)
{
    // The engine holds at the pause before its first byte. A copy that never reached the
    // pause (it never started, or ended without holding) proves neither check.
    selfTestWait([&] { return control.isHolding() || copy.isFinished(); }, 60'000);
    // Read once, before the cancel, because the copy stops holding afterwards and both checks need
    // to know whether it ever did.
    const bool held = control.isHolding();
    selfTestCheck(held && control.snapshot().bytes == 0, QStringLiteral("paused transfer copies nothing"));
    // The copy is still paused here, so the cancel also has to wake it; otherwise the wait below
    // would run to its limit.
    control.cancel();
    selfTestWait([&] { return copy.isFinished(); }, 600'000);
    // isFinished() is tested before result(), which would block on a copy that ignored the cancel.
    selfTestCheck(held && copy.isFinished() && copy.result().created.isEmpty() && !existsOnDisk(unfinished),
                  QStringLiteral("cancel leaves no partial copy"));
}

// The checks share one tree and depend on their order. The first copy puts z.txt into dst; keeping
// both, skipping and replacing all need it there as the conflict; undoing the replace restores it,
// and the move then takes it away. A check added in between must leave dst/z.txt in place.
void runTransferChecks(const SelfTestContext &context)
{
    const QString t = context.root + QStringLiteral("/T");
    auto at = [&](const char *relative) -> QString { return t + QLatin1Char('/') + QLatin1String(relative); };
    QString setupFailure;
    // The chain stops at the first step that fails, so the message names that step. Tags::write()
    // answers with an error text, empty on success.
    if (!QDir().mkpath(at("src/sub")) || !QDir().mkpath(at("dst")))
        setupFailure = QStringLiteral("the folders couldn't be made");
    else if (!writeRandom(at("src/sub/x.bin"), 3'000'000))
        setupFailure = QStringLiteral("x.bin couldn't be written");
    else if (!writeText(at("src/y.txt"), QStringLiteral("why")))
        setupFailure = QStringLiteral("y.txt couldn't be written");
    else if (const QString tagged = Tags::write(at("src/y.txt"), {QStringLiteral("Blue")}); !tagged.isEmpty())
        setupFailure = tagged;
    else if (!writeText(at("z.txt"), QStringLiteral("zed v1")))
        setupFailure = QStringLiteral("z.txt couldn't be written");
    if (!setupFailure.isEmpty()) {
        selfTestFail(QStringLiteral("transfer setup: ") + setupFailure);
        return;
    }
    using Conflict = TransferJob::Conflict;
    // A control for each run, so no byte count, pause or cancel carries over into the next.
    auto fresh = [] { return std::make_shared<TransferControl>(); };

    // x.bin has 3,000,000 bytes, "why" 3 and "zed v1" 6, which makes 3,000,009 in three files; the
    // folders are not counted as files.
    const FilesAndBytes measured = countFilesAndBytes({at("src"), at("z.txt")});
    selfTestCheck(measured.files == 3 && measured.bytes == 3'000'009,
                  QStringLiteral("measure counts 3 files, %1 bytes").arg(measured.bytes));

    // Kept in a variable because its byte count is read after the run.
    const auto c = fresh();
    const TransferOutcome pair = engineRun({at("src"), at("z.txt")}, at("dst"), false, Conflict::keepBoth, c);
    // Two items are created, not three: the folder src counts as one, whatever it holds.
    selfTestCheck(!pair.error && pair.created.size() == 2,
                  QStringLiteral("copy tree + file (%1)").arg(pair.error.value_or(QStringLiteral("ok"))));
    const qint64 counted = c->snapshot().bytes;
    selfTestCheck(counted == measured.bytes,
                  QStringLiteral("progress counted every byte (%1 of %2)").arg(counted).arg(measured.bytes));
    checkCopiedBytesIdentical(at("dst/src/sub/x.bin"), at("src/sub/x.bin"));
    const QStringList tags = Tags::read(at("dst/src/y.txt"));
    selfTestCheck(tags == QStringList{QStringLiteral("Blue")}, QStringLiteral("copy kept tags (%1)").arg(selfTestList(tags)));

    // dst already has z.txt from the copy above, so the second copy must take the next free name.
    const TransferOutcome both = engineRun({at("z.txt")}, at("dst"), false, Conflict::keepBoth, fresh());
    // The dash stands in when nothing was created, since first() needs a non-empty list.
    const QString bothName = both.created.isEmpty() ? QStringLiteral("-") : itemName(both.created.first());
    selfTestCheck(bothName == QLatin1String("z 2.txt"), QStringLiteral("keep both numbers the new copy (%1)").arg(bothName));

    const TransferOutcome skipped = engineRun({at("z.txt")}, at("dst"), false, Conflict::skip, fresh());
    selfTestCheck(skipped.created.isEmpty() && skipped.note == QStringLiteral("skipped 1"),
                  QStringLiteral("skip leaves the existing item"));

    // The source gets a new text while dst keeps the old one, so the content alone tells which
    // version is in place.
    if (!writeText(at("z.txt"), QStringLiteral("zed v2"))) {
        selfTestFail(QStringLiteral("transfer setup: z.txt couldn't be written"));
        return;
    }
    const TransferOutcome replaced = engineRun({at("z.txt")}, at("dst"), false, Conflict::replace, fresh());
    selfTestCheck(!replaced.error && selfTestReadText(at("dst/z.txt")) == QLatin1String("zed v2"),
                  QStringLiteral("replace swaps in the new version"));
    // The steps are undone from last to first, as a later step may rest on the result of an
    // earlier one.
    for (qsizetype i = replaced.undo.size() - 1; i >= 0; --i)
        FileOps::undoStep(replaced.undo.at(i));
    selfTestCheck(selfTestReadText(at("dst/z.txt")) == QLatin1String("zed v1"),
                  QStringLiteral("undoing replace brings back the old version from the Trash"));

    // The setup does not make the folder "moved", so this also shows that the engine creates a
    // missing destination.
    const TransferOutcome moved = engineRun({at("dst/z.txt")}, at("moved"), true, Conflict::keepBoth, fresh());
    selfTestCheck(!moved.error && !existsOnDisk(at("dst/z.txt")) && existsOnDisk(at("moved/z.txt")),
                  QStringLiteral("move relocates the item"));

    const auto p = fresh();
    // Paused before the worker starts, so that the copy cannot get a byte through first.
    p->setPaused(true);
    // The paths are worked out here and stored in the closure; the helper at() refers to locals of
    // this function and stays out of the worker.
    QFuture<TransferOutcome> paused = QtConcurrent::run([sources = QStringList{at("src")}, into = at("never"), p] {
        return copyOrMoveItems(sources, into, false, Conflict::keepBoth, *p);
    });
    runPausedCopyChecks(*p, paused, at("never/src"));

    TransferManager &manager = TransferManager::shared();
    // From here on the copy goes through the shared manager, which runs the job itself and offers
    // the undo; the runs above called the engine directly.
    manager.transferItems({at("src")}, at("queue"), false, std::nullopt);
    selfTestWait([&] { return !manager.jobs().isEmpty() && manager.jobs().first()->isFinished(); }, 5000);
    // Null when the queue is empty, so the check and its message both test it before use.
    const std::shared_ptr<TransferJob> newest = manager.jobs().isEmpty() ? nullptr : manager.jobs().first();
    selfTestCheck(newest && newest->phase() == TransferJob::Phase::done && existsOnDisk(at("queue/src/sub/x.bin")),
                  QStringLiteral("queued job finished (%1)").arg(newest ? newest->statusText() : QStringLiteral("-")));
    const QString title = FileOps::shared().undoTitle();
    selfTestCheck(title == QLatin1String("Undo Copy"), QStringLiteral("queued copy is on the undo stack (%1)").arg(title));
}

// A replace whose copy fails keeps the old item and leaves no temporary item; measuring a
// local folder counts each file; tar takes an option-like name after "./"; the remote listing
// keeps a line feed inside a name, parsed from a fixed text and from the real script.
void runTransferSafetyChecks(const SelfTestContext &context)
{
    // Eight characters of a random UUID keep the folder apart from one left by an earlier run.
    const QString t = context.root + QStringLiteral("/transfer-safety-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(t + QStringLiteral("/out"));
    // The destination holds an item of the same name, so the copy below has something to replace.
    selfTestWriteText(t + QStringLiteral("/out/incoming.txt"), QStringLiteral("old"));
    const QString incoming = t + QStringLiteral("/incoming.txt");
    // File modes do not bind root: there the source is a FIFO, which the copier refuses
    // just as it refuses a file it cannot read.
    const bool privileged = ::geteuid() == 0;
    if (privileged)
        ::mkfifo(FileNames::toKernel(incoming).constData(), 0644);
    else
        selfTestWriteText(incoming, QStringLiteral("new"));
    ::chmod(FileNames::toKernel(incoming).constData(), 0);
    const TransferOutcome replaced =
        engineRun({incoming}, t + QStringLiteral("/out"), false, TransferJob::Conflict::replace,
                  std::make_shared<TransferControl>());
    ::chmod(FileNames::toKernel(incoming).constData(), 0644);
    // An error is required as well: the old text alone would also be there if nothing had been
    // tried.
    selfTestCheck(replaced.error && selfTestReadText(t + QStringLiteral("/out/incoming.txt")) == QLatin1String("old"),
                  QStringLiteral("failed replace leaves the old destination untouched"));
    QStringList temporary;
    // Looks in the destination folder for names with the replace's temporary prefix and collects
    // them, so a failure message can list what was left.
    for (const QString &name : selfTestListNames(t + QStringLiteral("/out"))) {
        if (name.startsWith(QLatin1String(".velto-replace-")))
            temporary.append(name);
    }
    selfTestCheck(temporary.isEmpty(), QStringLiteral("failed replace removes its temp (%1)").arg(selfTestList(temporary)));

    const QString big = t + QStringLiteral("/big");
    QDir().mkpath(big);
    // The sixty files hold 1024 bytes each, but the check looks at their number alone.
    const QByteArray zeros(1024, '\0');
    for (int i = 0; i < 60; ++i) {
        QFile file(big + QStringLiteral("/f%1").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(zeros);
    }
    // A pool of its own, declared before the future. Its destructor waits for running work, so no
    // measuring goes on after this function returns.
    QThreadPool pool;
    QFuture<FilesAndBytes> counting = measureSources({big}, std::make_shared<TransferControl>(), &pool);
    selfTestWait([&] { return counting.isFinished(); }, 60'000);
    // An unfinished count becomes 0, which fails the check instead of blocking in result().
    const int files = counting.isFinished() ? counting.result().files : 0;
    selfTestCheck(files == 60, QStringLiteral("measure counts local files (%1)").arg(files));

    // The send engine hands tar each item as "./NAME": a name that is one of tar's options
    // stays a name.
    selfTestWriteText(t + QStringLiteral("/-C"), QStringLiteral("option-like"));
    ProcessRequest tar;
    tar.program = findTool(QStringLiteral("tar"));
    // The first "-C" is the option that makes tar change to the folder t; the last argument is the
    // file of that name, looked up there. The archive's path follows from t and not from that
    // change.
    tar.arguments = {QStringLiteral("-c"), QStringLiteral("-f"), t + QStringLiteral("/odd.tar"), QStringLiteral("-C"), t,
                     QStringLiteral("./-C")};
    const ProcessResult packed = runProcess(tar);
    selfTestCheck(packed.ok() && QFileInfo::exists(t + QStringLiteral("/odd.tar")),
                  QStringLiteral("tar accepts an option-like basename after ./"));

    // NUL bytes end the fields: home folder, system name, then one record per item. Tabs divide a
    // record into type, size, time and name, with the name last, so a line feed in it is ordinary
    // text. A digit straight after "\0" in this literal would be read as part of the escape.
    static const char fixedText[] = "/home/velto\0Linux\0f\t12\t1700000000\treport\nfinal.txt\0d\t4096\t1700000000\tDocs\0";
    // The length is passed because the text contains NULs and would otherwise end at the first.
    // Taking off 1 drops the terminator the compiler adds and keeps the written one that closes
    // the last record.
    const QByteArray fixed(fixedText, qsizetype(sizeof fixedText - 1));
    const std::optional<RemoteListing> parsed = parseRemoteListing(fixed);
    // The number of entries matters too: a parser that split at the line feed could report more
    // than two.
    const bool keptNewline = parsed && parsed->entries.size() == 2
        && std::any_of(parsed->entries.cbegin(), parsed->entries.cend(),
                       [](const RemoteEntry &entry) { return entry.name == QLatin1String("report\nfinal.txt"); });
    selfTestCheck(keptNewline, QStringLiteral("remote listing keeps a newline in a filename"));

    // The real listing script, run by this computer's sh on a real folder.
    const QString listed = context.root + QStringLiteral("/remote-list");
    QDir().mkpath(listed);
    selfTestWriteText(listed + QStringLiteral("/plain.txt"), QStringLiteral("x"));
    selfTestWriteText(listed + QStringLiteral("/two\nlines.txt"), QStringLiteral("x"));
    ProcessRequest sh;
    sh.program = QStringLiteral("/bin/sh");
    // With "sh -c", the argument after the script becomes $0 and the next one $1, so the folder
    // reaches the script as its first parameter.
    sh.arguments = {QStringLiteral("-c"), remoteListingScript(), QStringLiteral("sh"), listed};
    const ProcessResult ran = runProcess(sh);
    QStringList names;
    // Output that cannot be parsed leaves the list empty, and the comparison below fails.
    if (const std::optional<RemoteListing> listing = parseRemoteListing(ran.output)) {
        for (const RemoteEntry &entry : listing->entries)
            names.append(entry.name);
    }
    // Sorted so that the comparison does not depend on the order in which the script lists the
    // folder.
    names.sort();
    // The message shows the line feed as a backslash and an n, which keeps the report on one line.
    selfTestCheck(names == QStringList{QStringLiteral("plain.txt"), QStringLiteral("two\nlines.txt")},
                  QStringLiteral("remote listing script returns exact names on this computer (%1)")
                      .arg(selfTestList(names).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    removeTreeQuietly(t);
}
