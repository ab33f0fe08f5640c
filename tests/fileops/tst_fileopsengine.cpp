/*
 * Drives a FileOps engine against real files in temporary folders and checks both the disk and
 * what the engine reports. A test hands a batch to the engine, reads the returned OpOutcome, then
 * often calls undo and waits for it to finish before looking at the files again. Log entries, the
 * undo stack, the generation counter, the busy text and lastError are compared along the way.
 * Tests share no state, because each one that runs operations builds its own engine. Undo is
 * asynchronous, so files must not be checked until the engine has settled.
 */
#include "fileops/FileOps.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// Returns "?" when the file can't be opened, so a missing file fails a comparison visibly instead
// of looking like an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
}

struct Entry
{
    QString kind, title, detail;
    QStringList paths;
    bool undoable;
};

// A private engine whose activity entries are kept for the test.
struct Engine
{
    // Declared before ops because the callback given to ops appends here: members are built in
    // this order and destroyed in reverse, so the list outlives the engine that writes to it.
    QList<Entry> entries;
    FileOps ops{[this](const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                       bool undoable) { entries.append({kind, title, detail, paths, undoable}); }};

    OpOutcome run(const QList<FileOp> &batch, const QString &title) { return runBatch(ops, batch, title); }
    // Waits with the event loop running until no undo is active or queued. Returns false after 20
    // seconds, so callers wrap it in QVERIFY rather than go on with half-undone files.
    bool settle()
    {
        return QTest::qWaitFor([&] { return !ops.isUndoing(); }, 20000);
    }
};

} // namespace

class TestFileOpsEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyBatchTouchesNothing();
    void rebasing_data();
    void rebasing();
    void coveredOperationsAreSkipped();
    void indexedLookupsMatchOneByOne();
    void detailAndFailureLines();
    void renameStepsAreHiddenInTheLog();
    void noStepsNoGroup();
    void stackKeepsAtMostHundredGroups();
    void queuedUndosRunNewestFirstOneAtATime();
    void undoOfAnEditedCopyRefusesAndStays();
    void undoRecreatesTheSourceFolder();
    void incompleteUndoKeepsGroupForRetry();
    void failureInQueueReturnsTheRestBelowTheRemainder();
    void recordUndoLogsCreatedPaths();
    void allOrNothingPutsEveryStepBack_data();
    void allOrNothingPutsEveryStepBack();
    void stepThatCannotBePutBackStaysUndoable();
    void checkKeepsOneOperationFromRunning();
};

// An empty batch must leave no trace at all: no generation step, no busy signal, no log entry, and
// an undo title without a label.
void TestFileOpsEngine::emptyBatchTouchesNothing()
{
    Engine engine;
    QSignalSpy busy(&engine.ops, &FileOps::busyChanged);
    const OpOutcome outcome = engine.run({}, "nothing");
    QVERIFY(outcome.done.isEmpty() && outcome.failed.isEmpty());
    QCOMPARE(engine.ops.generation(), 0);
    QCOMPARE(busy.count(), 0);
    QVERIFY(engine.entries.isEmpty());
    QCOMPARE(engine.ops.undoTitle(), QStringLiteral("Undo"));
}

void TestFileOpsEngine::rebasing_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("rename then move follows the new name") << "rename-move";
    QTest::newRow("move a folder then trash a file inside it") << "move-trash";
    QTest::newRow("move a folder, then a file of it elsewhere") << "move-move";
}

// Operations in a batch name items by the paths they had before the batch began. When an earlier
// operation moves an item or a folder above it, later paths have to be rewritten before they run.
// Each scenario checks one such pair, then undoes both steps with a single undo.
void TestFileOpsEngine::rebasing()
{
    QFETCH(QString, scenario);
    QTemporaryDir dir;
    const QString d = dir.path();
    Engine engine;
    QVERIFY(QDir().mkpath(d + "/F") && QDir().mkpath(d + "/G") && QDir().mkpath(d + "/X"));
    writeFile(d + "/a.txt", "a");
    writeFile(d + "/X/y", "y");
    if (scenario == "rename-move") {
        const OpOutcome outcome = engine.run({FileOp::rename(d + "/a.txt", "c.txt"), FileOp::move(d + "/a.txt", d + "/F")}, "t");
        QVERIFY(outcome.failed.isEmpty());
        QCOMPARE(contents(d + "/F/c.txt"), QByteArray("a"));
        // The outcome holds the operation as it ran, not as it was asked for: the move of a.txt
        // became a move of c.txt after the rename.
        QCOMPARE(outcome.done.at(1).first, FileOp::move(d + "/c.txt", d + "/F"));
    } else if (scenario == "move-trash") {
        const OpOutcome outcome = engine.run({FileOp::move(d + "/X", d + "/F"), FileOp::trash(d + "/X/y")}, "t");
        QVERIFY(outcome.failed.isEmpty());
        QCOMPARE(outcome.done.at(1).first, FileOp::trash(d + "/F/X/y"));
        QVERIFY(!existsOnDisk(d + "/F/X/y"));
    } else {
        const OpOutcome outcome = engine.run({FileOp::move(d + "/X", d + "/G"), FileOp::move(d + "/X/y", d + "/F")}, "t");
        QVERIFY(outcome.failed.isEmpty());
        QVERIFY(QFileInfo(d + "/G/X").isDir());
        QCOMPARE(contents(d + "/F/y"), QByteArray("y"));
    }
    // One undo reverses the whole batch.
    engine.ops.undo();
    QVERIFY(engine.settle());
    // Both files are checked in every scenario. The one a scenario didn't touch must still be in
    // place, and the other must be back under its first name.
    QCOMPARE(contents(d + "/a.txt"), QByteArray("a"));
    QCOMPARE(contents(d + "/X/y"), QByteArray("y"));
    QCOMPARE(engine.ops.lastError(), QString());
}

// An operation is dropped when the same batch does the same thing to a folder above its item,
// since handling the folder already takes the item along. The static rule is checked first, then
// its effect on a real batch.
void TestFileOpsEngine::coveredOperationsAreSkipped()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/X"));
    writeFile(d + "/X/y", "y");
    writeFile(d + "/Xy", "sibling");
    // The batch contains the operation itself, which must not count as its own cover; only the
    // trash of X does.
    QVERIFY(FileOps::isCoveredByAncestorOp(FileOp::trash(d + "/X/y"), {FileOp::trash(d + "/X/y"), FileOp::trash(d + "/X")}));
    // Xy begins with the same characters as X but is not inside it, so a plain prefix comparison
    // would give the wrong answer here.
    QVERIFY(!FileOps::isCoveredByAncestorOp(FileOp::trash(d + "/Xy"), {FileOp::trash(d + "/X")}));
    // The destinations differ, so the file has to end up somewhere other than its folder and its
    // own move is still needed.
    QVERIFY(!FileOps::isCoveredByAncestorOp(FileOp::move(d + "/X/y", "/a"), {FileOp::move(d + "/X", "/b")}));
    // "/a/" and "/a" are the same destination, so a trailing slash must not hide the cover.
    QVERIFY(FileOps::isCoveredByAncestorOp(FileOp::copy(d + "/X/y", "/a/"), {FileOp::copy(d + "/X", "/a")}));
    // A rename is not covered by an operation of another kind, even when that operation trashes
    // the folder around it.
    QVERIFY(!FileOps::isCoveredByAncestorOp(FileOp::rename(d + "/X/y", "z"), {FileOp::trash(d + "/X")}));

    Engine engine;
    // The inner item comes first, so cover can't depend on batch order. The skipped operation
    // appears in neither done nor failed, which leaves one result for two requests.
    const OpOutcome outcome = engine.run({FileOp::trash(d + "/X/y"), FileOp::trash(d + "/X")}, "Move 2 Items to Trash");
    QVERIFY(outcome.failed.isEmpty());
    QCOMPARE(outcome.done.size(), 1);
    QCOMPARE(outcome.done.first().first, FileOp::trash(d + "/X"));
}

// The plain reading of the rules, one operation against every other: what the batch
// indexes must agree with on any batch.
namespace {

// Applies the pairs in order, each to the result of the one before. With /r/a → /r/c and then /r/c
// → /r/b, the path /r/a/b becomes /r/c/b and then /r/b/b. Only the path is standardized here, so
// the pairs must be already.
QString rebasedOneByOne(const QString &path, const QList<std::pair<QString, QString>> &rebases)
{
    QString current = standardizedPath(path);
    for (const auto &[oldPath, newPath] : rebases) {
        if (current == oldPath)
            current = newPath;
        else if (isPathInside(current, oldPath))
            current = newPath + current.mid(oldPath.size());
    }
    return current;
}

// Covered means that another operation of the same kind acts on a folder strictly above the item
// and, for move and copy, goes to the same destination. Trash ignores toFolder, and a rename is
// rejected at the start.
bool coveredOneByOne(const FileOp &op, const QList<FileOp> &batch)
{
    if (op.kind != FileOp::Kind::trash && op.kind != FileOp::Kind::move && op.kind != FileOp::Kind::copy)
        return false;
    for (const FileOp &other : batch) {
        const QString above = standardizedPath(other.path);
        const QString item = standardizedPath(op.path);
        if (other.kind != op.kind || above == item || !isPathInside(item, above))
            continue;
        if (op.kind == FileOp::Kind::trash || standardizedPath(other.toFolder) == standardizedPath(op.toFolder))
            return true;
    }
    return false;
}

} // namespace

// Compares the engine's lookups with the two plain functions above on 200 random batches of 30
// operations, which gives 6000 paths for each lookup.
void TestFileOpsEngine::indexedLookupsMatchOneByOne()
{
    // Paths from a small tree, so that operations often lie inside each other and renames
    // chain: /r/a, /r/a/b, /r/b/a/c …
    QRandomGenerator random(18);
    // "a b" is there because "/r/a b" starts with "/r/a" without being inside it, and because a
    // space sorts before a slash, which puts it between "/r/a" and "/r/a/b" in sorted order.
    const QStringList names{"a", "b", "c", "a b"};
    auto somePath = [&] {
        QString path = QStringLiteral("/r");
        const int depth = 1 + int(random.bounded(4));
        for (int i = 0; i < depth; ++i)
            path += QLatin1Char('/') + names.at(int(random.bounded(names.size())));
        return random.bounded(8) == 0 ? path + QLatin1Char('/') : path; // a trailing slash now and then
    };
    for (int round = 0; round < 200; ++round) {
        QList<std::pair<QString, QString>> rebases;
        QList<FileOp> batch;
        for (int i = 0; i < 30; ++i) {
            rebases.append({standardizedPath(somePath()), standardizedPath(somePath())});
            const FileOp::Kind kinds[] = {FileOp::Kind::trash, FileOp::Kind::move, FileOp::Kind::copy, FileOp::Kind::rename};
            FileOp op;
            op.kind = kinds[random.bounded(4)];
            op.path = somePath();
            // Two spellings of one folder, so destinations must compare as equal after
            // standardizing. Destinations that really differ are checked in
            // coveredOperationsAreSkipped.
            op.toFolder = random.bounded(2) ? QStringLiteral("/to") : QStringLiteral("/to/");
            batch.append(op);
        }
        for (int i = 0; i < 30; ++i) {
            const QString path = somePath();
            QCOMPARE(FileOps::rebasePath(path, rebases), rebasedOneByOne(path, rebases));
            QCOMPARE(FileOps::isCoveredByAncestorOp(batch.at(i), batch), coveredOneByOne(batch.at(i), batch));
        }
    }
}

// A batch of seven successes and three failures shows that a failure doesn't stop the operations
// after it, and that successes and failures are logged as separate entries.
void TestFileOpsEngine::detailAndFailureLines()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    Engine engine;
    QList<FileOp> batch;
    for (int i = 1; i <= 7; ++i)
        batch.append(FileOp::createFolder(d, QStringLiteral("F%1").arg(i)));
    batch.append(FileOp::rename(d + "/missing.txt", "x"));
    batch.append(FileOp::createFolder(d, " "));
    batch.append(FileOp::move(d + "/gone", d + "/F1"));
    QSignalSpy generation(&engine.ops, &FileOps::generationChanged);
    const OpOutcome outcome = engine.run(batch, "Lots");
    QCOMPARE(outcome.done.size(), 7);
    QCOMPARE(outcome.failed.size(), 3);
    // The generation moves once for the batch, not once for each operation.
    QCOMPARE(generation.count(), 1);
    QCOMPARE(engine.entries.size(), 2);

    const Entry change = engine.entries.at(0);
    QCOMPARE(change.kind, QStringLiteral("change"));
    QCOMPARE(change.title, QStringLiteral("Lots"));
    // Seven changes give six listed lines and a seventh that counts the rest, 7 - 6 = 1. The paths
    // are not shortened and still hold all seven.
    QCOMPARE(change.detail.split('\n').size(), 7);
    QVERIFY(change.detail.endsWith(QStringLiteral("\n\u2026and 1 more")));
    QCOMPARE(change.paths.size(), 7);
    QCOMPARE(change.paths.first(), d + "/F1");
    QVERIFY(change.undoable);

    const Entry error = engine.entries.at(1);
    QCOMPARE(error.kind, QStringLiteral("error"));
    QCOMPARE(error.title, QStringLiteral("Lots failed"));
    // Only the failures that had an existing item as their source give a path; the folder with the
    // blank name adds none.
    QCOMPARE(error.paths, (QStringList{d + "/missing.txt", d + "/gone"}));
    QVERIFY(!error.undoable);

    // One line for each failure, in batch order.
    const QStringList lines = engine.ops.lastError().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Rename missing.txt \u2192 x: missing.txt no longer exists"));
    QVERIFY(lines.at(1).startsWith("New folder "));
    QVERIFY(lines.at(1).endsWith(": Empty folder name"));
    QVERIFY(lines.at(2).startsWith("Move gone"));
    QCOMPARE(engine.ops.undoTitle(), QStringLiteral("Undo Lots"));
    QCOMPARE(engine.ops.busy(), QString());

    // A later batch without failures leaves lastError alone.
    engine.run({FileOp::createFolder(d, "F8")}, "More");
    QCOMPARE(engine.ops.lastError().split('\n').size(), 3);
}

// Two renames through a temporary name are logged as one, from the first name to the last, so the
// name in between doesn't show.
void TestFileOpsEngine::renameStepsAreHiddenInTheLog()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/1.txt", "1");
    Engine engine;
    const QString temporary = ".velto-rename-0A1b2C3d-1.txt";
    engine.run({FileOp::rename(d + "/1.txt", temporary), FileOp::rename(d + "/" + temporary, "2.txt")}, "Chain Rename");
    QCOMPARE(engine.entries.first().detail, QStringLiteral("1.txt \u2192 2.txt"));
}

// Creating a folder that already exists succeeds and returns its path, but nothing was made, so
// there is nothing to undo. An undo group here would offer to remove a folder the batch didn't
// create. The batch is still logged and still moves the generation.
void TestFileOpsEngine::noStepsNoGroup()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("Existing")));
    Engine engine;
    const OpOutcome outcome = engine.run({FileOp::createFolder(dir.path(), "Existing")}, "New Folder");
    QCOMPARE(outcome.resultPaths(), QStringList{dir.filePath("Existing")});
    QVERIFY(engine.ops.undoStack().isEmpty());
    QCOMPARE(engine.entries.size(), 1);
    QVERIFY(!engine.entries.first().undoable);
    QCOMPARE(engine.ops.generation(), 1);
}

void TestFileOpsEngine::stackKeepsAtMostHundredGroups()
{
    QTemporaryDir dir;
    Engine engine;
    // Fills the stack to its limit without touching the disk: the steps are only recorded and this
    // test never undoes them, so the path need not exist.
    for (int i = 1; i <= 100; ++i)
        engine.ops.recordUndo(QStringLiteral("g%1").arg(i), {UndoStep::removeCreated(dir.filePath("x"))}, false);
    QCOMPARE(engine.ops.undoStack().size(), 100);
    engine.run({FileOp::createFolder(dir.path(), "New")}, "g101");
    QCOMPARE(engine.ops.undoStack().size(), 100);
    // The 101st group pushes out the oldest, g1, and the newest is at the end of the list.
    QCOMPARE(engine.ops.undoStack().first().label, QStringLiteral("g2"));
    QCOMPARE(engine.ops.undoStack().last().label, QStringLiteral("g101"));
    QVERIFY(engine.entries.size() == 1); // recordUndo without log writes nothing
}

// The renames form a chain a → b → c → d, so undoing them in another order, or at the same time,
// would look for names that don't exist yet.
void TestFileOpsEngine::queuedUndosRunNewestFirstOneAtATime()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/a.txt", "queued");
    Engine engine;
    engine.run({FileOp::rename(d + "/a.txt", "b.txt")}, "one");
    engine.run({FileOp::rename(d + "/b.txt", "c.txt")}, "two");
    engine.run({FileOp::rename(d + "/c.txt", "d.txt")}, "three");
    QStringList busy;
    connect(&engine.ops, &FileOps::busyChanged, this, [&] { busy.append(engine.ops.busy()); });
    const qint64 generation = engine.ops.generation();
    // All three calls are made before the event loop runs again, so the later two have to wait in
    // the queue while the first is in progress.
    engine.ops.undo();
    engine.ops.undo();
    engine.ops.undo();
    QVERIFY(engine.ops.isUndoing());
    QVERIFY(engine.settle());
    // The text goes straight from one undo to the next and is cleared once, at the end; an empty
    // string in between would mean the engine looked idle with work still queued.
    QCOMPARE(busy, (QStringList{"Undo three", "Undo two", "Undo one", ""}));
    QCOMPARE(contents(d + "/a.txt"), QByteArray("queued"));
    QCOMPARE(QDir(d).entryList(QDir::Files), QStringList{"a.txt"});
    QCOMPARE(engine.ops.generation(), generation + 3);
    QCOMPARE(engine.ops.lastError(), QString());
    QCOMPARE(engine.entries.last().kind, QStringLiteral("undo"));
    QCOMPARE(engine.entries.last().title, QStringLiteral("Undo one"));
    // A complete undo has no detail; the detail is where an incomplete one says what was left
    // alone.
    QCOMPARE(engine.entries.last().detail, QString());

    QSignalSpy nothing(&engine.ops, &FileOps::nothingToUndo);
    engine.ops.undo();
    QCOMPARE(nothing.count(), 1);
    QCOMPARE(engine.ops.undoTitle(), QStringLiteral("Undo"));
}

// Undoing a copy means deleting it, which would lose edits made since. The undo must leave the
// file, say why in both lastError and the log, and keep the group on the stack.
void TestFileOpsEngine::undoOfAnEditedCopyRefusesAndStays()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/b.md", "second");
    Engine engine;
    const OpOutcome outcome = engine.run({FileOp::copy(d + "/b.md", d)}, "Duplicate");
    // Copying a file into its own folder picks a free name rather than failing or replacing the
    // original.
    QCOMPARE(outcome.resultPaths(), QStringList{d + "/b copy.md"});
    writeFile(d + "/b copy.md", "edited since");
    engine.ops.undo();
    QVERIFY(engine.settle());
    QCOMPARE(contents(d + "/b copy.md"), QByteArray("edited since"));
    QCOMPARE(engine.ops.lastError(), QStringLiteral("Undo was incomplete:\nb copy.md changed after Velto made it, so it was left alone"));
    QCOMPARE(engine.ops.undoTitle(), QStringLiteral("Undo Duplicate"));
    QCOMPARE(engine.entries.last().detail, QStringLiteral("b copy.md changed after Velto made it, so it was left alone"));
}

void TestFileOpsEngine::undoRecreatesTheSourceFolder()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/src/inner"));
    writeFile(d + "/src/inner/x.txt", "x");
    Engine engine;
    engine.run({FileOp::move(d + "/src/inner/x.txt", d + "/dest")}, "Move");
    // Removes both src and src/inner, so undo has to rebuild two levels of folders before the file
    // can go back.
    QVERIFY(QDir(d + "/src").removeRecursively());
    engine.ops.undo();
    QVERIFY(engine.settle());
    QCOMPARE(contents(d + "/src/inner/x.txt"), QByteArray("x"));
}

// Undo must not overwrite a file that has since taken the old name. The group stays on the stack,
// so the same undo works once the obstacle is gone.
void TestFileOpsEngine::incompleteUndoKeepsGroupForRetry()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/move.txt", "moved original");
    Engine engine;
    engine.run({FileOp::move(d + "/move.txt", d + "/target")}, "retry move");
    writeFile(d + "/move.txt", "replacement");
    engine.ops.undo();
    QVERIFY(engine.settle());
    QVERIFY(engine.ops.lastError().startsWith("Undo was incomplete:\nSomething already exists at " + d + "/move.txt"));
    QCOMPARE(engine.ops.undoStack().size(), 1);
    QCOMPARE(contents(d + "/move.txt"), QByteArray("replacement"));
    QVERIFY(QFile::remove(d + "/move.txt"));
    engine.ops.undo();
    QVERIFY(engine.settle());
    QCOMPARE(contents(d + "/move.txt"), QByteArray("moved original"));
    QVERIFY(engine.ops.undoStack().isEmpty());
}

// Three undos are queued and the second one fails in part. The queue must stop there, and the
// group still waiting has to return to the stack below what remains of the failed one, so that the
// order of age is kept.
void TestFileOpsEngine::failureInQueueReturnsTheRestBelowTheRemainder()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/a", "a");
    writeFile(d + "/b", "b");
    writeFile(d + "/c", "c");
    Engine engine;
    engine.run({FileOp::rename(d + "/a", "a2")}, "first");
    engine.run({FileOp::rename(d + "/b", "b2"), FileOp::rename(d + "/c", "c2")}, "second");
    engine.run({FileOp::createFolder(d, "N")}, "third");
    writeFile(d + "/b", "obstacle"); // blocks the first step of "second" (undone last)
    engine.ops.undo();
    engine.ops.undo();
    engine.ops.undo();
    QVERIFY(engine.settle());
    QStringList labels;
    for (const UndoGroup &group : engine.ops.undoStack())
        labels.append(group.label);
    // "third" was undone completely and is gone. "first" was waiting and came back untouched,
    // which is why a2 still has its new name below.
    QCOMPARE(labels, (QStringList{"first", "second"}));
    // "second" kept only the failed step; its later step (c2 → c) was undone.
    QCOMPARE(engine.ops.undoStack().last().steps.size(), 1);
    QCOMPARE(contents(d + "/c"), QByteArray("c"));
    QVERIFY(!existsOnDisk(d + "/N"));
    QVERIFY(existsOnDisk(d + "/a2"));
    QVERIFY(!engine.ops.isUndoing());
    QCOMPARE(engine.ops.busy(), QString());
}

// Recording a group by hand logs only the paths that its steps would remove, "/x" and "/y"; the
// moveBack step adds none. The generation stays at 0 because no batch ran.
void TestFileOpsEngine::recordUndoLogsCreatedPaths()
{
    Engine engine;
    engine.ops.recordUndo("Extract", {UndoStep::moveBack("/a", "/b"), UndoStep::removeCreated("/x"),
                                      UndoStep::removeIfUnchanged("/y", {})}, true);
    QCOMPARE(engine.entries.size(), 1);
    QCOMPARE(engine.entries.first().paths, (QStringList{"/x", "/y"}));
    QVERIFY(engine.entries.first().undoable);
    QCOMPARE(engine.ops.generation(), 0);
}

void TestFileOpsEngine::allOrNothingPutsEveryStepBack_data()
{
    QTest::addColumn<int>("failing"); // the index of the operation whose check fails
    QTest::newRow("the first") << 0;
    QTest::newRow("one in the middle") << 2;
    QTest::newRow("the last") << 4;
}

// Makes the check refuse one operation by its index and expects the disk to be as it was before
// the batch. With failing = 2, the checks numbered 0 and 1 pass, so a is renamed and b is moved;
// the third check refuses, and both steps are reversed.
void TestFileOpsEngine::allOrNothingPutsEveryStepBack()
{
    QFETCH(int, failing);
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/F"));
    writeFile(d + "/a", "a");
    writeFile(d + "/b", "b");
    writeFile(d + "/c", "c");
    // The last operation names a again, although the first has renamed it to a2 by then, so the
    // batch also holds two operations on one item.
    const QList<FileOp> batch = {FileOp::rename(d + "/a", "a2"), FileOp::move(d + "/b", d + "/F"),
                                 FileOp::rename(d + "/c", "c2"), FileOp::createFolder(d, "N"),
                                 FileOp::rename(d + "/a", "a3")};
    Engine engine;
    FileOps::BatchRules rules;
    rules.allOrNothing = true;
    std::atomic<int> asked{0};
    rules.check = [&asked, failing](const FileOp &) -> std::optional<FileOpError> {
        // Compares the count before adding one, so failing is a zero-based index and the total
        // asked ends at failing + 1.
        if (asked++ == failing)
            return FileOpError{QStringLiteral("The item changed")};
        return std::nullopt;
    };
    QFuture<OpOutcome> future = engine.ops.run(batch, "All", rules);
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    const OpOutcome outcome = future.result();
    QVERIFY(outcome.reversed);
    // Steps that were put back no longer count as done, so there is no undo group and no "change"
    // entry, only the error.
    QVERIFY(outcome.done.isEmpty());
    QCOMPARE(outcome.failed.size(), 1);
    QCOMPARE(outcome.failed.first().second, QStringLiteral("The item changed"));
    QCOMPARE(asked.load(), failing + 1); // nothing after the failure runs
    QCOMPARE(contents(d + "/a"), QByteArray("a"));
    QCOMPARE(contents(d + "/b"), QByteArray("b"));
    QCOMPARE(contents(d + "/c"), QByteArray("c"));
    QVERIFY(!existsOnDisk(d + "/N"));
    QCOMPARE(QDir(d + "/F").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(engine.ops.undoStack().isEmpty());
    QVERIFY(engine.ops.lastError().endsWith("Nothing was changed: the steps already done were put back."));
    QCOMPARE(engine.entries.size(), 1);
    QCOMPARE(engine.entries.first().kind, QStringLiteral("error"));
    QCOMPARE(engine.entries.first().title, QStringLiteral("All failed"));
}

// Covers a reversal that is itself blocked. The leftover step has to stay in done and on the undo
// stack, or the user would have a renamed file and no way to undo it.
void TestFileOpsEngine::stepThatCannotBePutBackStaysUndoable()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/a", "a");
    writeFile(d + "/b", "b");
    Engine engine;
    FileOps::BatchRules rules;
    rules.allOrNothing = true;
    // The second check fails after something took the first item's old name.
    rules.check = [d](const FileOp &op) -> std::optional<FileOpError> {
        if (op.path != d + "/b")
            return std::nullopt;
        // Opening for writing creates an empty file at the old name, so putting a2 back to a would
        // have to overwrite it.
        QFile taken(d + "/a");
        if (!taken.open(QIODevice::WriteOnly))
            return FileOpError{QStringLiteral("fixture")};
        return FileOpError{QStringLiteral("The item changed")};
    };
    QFuture<OpOutcome> future = engine.ops.run({FileOp::rename(d + "/a", "a2"), FileOp::rename(d + "/b", "b2")}, "Two", rules);
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    const OpOutcome outcome = future.result();
    // True although one step remained: it tells that the batch was rolled back, while done tells
    // what is still in effect.
    QVERIFY(outcome.reversed);
    // The rename that could not be put back is still done, and undo can try again.
    QCOMPARE(outcome.done.size(), 1);
    QCOMPARE(contents(d + "/a2"), QByteArray("a"));
    QCOMPARE(engine.ops.undoStack().size(), 1);
    QCOMPARE(engine.ops.undoStack().first().label, QStringLiteral("Two"));
    QVERIFY2(engine.ops.lastError().contains("could not be put back"), qPrintable(engine.ops.lastError()));
    // With the obstacle gone, an ordinary undo finishes what the reversal could not.
    QVERIFY(QFile::remove(d + "/a"));
    engine.ops.undo();
    QVERIFY(engine.settle());
    QCOMPARE(contents(d + "/a"), QByteArray("a"));
}

// Without allOrNothing, a refused operation is reported as failed and the rest of the batch goes
// on: a stays renamed to a2, its trash is refused, and b is still trashed.
void TestFileOpsEngine::checkKeepsOneOperationFromRunning()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/a", "a");
    writeFile(d + "/b", "b");
    Engine engine;
    FileOps::BatchRules rules;
    QList<FileOp> asked;
    rules.check = [&asked, d](const FileOp &op) -> std::optional<FileOpError> {
        asked.append(op);
        // Matches the path after the rename, not the "/a" written in the batch, so the refusal
        // only works if the check receives rebased operations.
        if (op.path == d + "/a2")
            return FileOpError{QStringLiteral("a2 changed after it was scanned")};
        return std::nullopt;
    };
    QFuture<OpOutcome> future = engine.ops.run({FileOp::rename(d + "/a", "a2"), FileOp::trash(d + "/a"), FileOp::trash(d + "/b")},
                                               "Checked", rules);
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    const OpOutcome outcome = future.result();
    // The check sees each operation as it will run: the trash follows the rename.
    QCOMPARE(asked.at(1), FileOp::trash(d + "/a2"));
    QVERIFY(!outcome.reversed);
    QCOMPARE(outcome.failed.size(), 1);
    QCOMPARE(outcome.failed.first().second, QStringLiteral("a2 changed after it was scanned"));
    QCOMPARE(contents(d + "/a2"), QByteArray("a"));
    QVERIFY(!existsOnDisk(d + "/b"));
    QCOMPARE(engine.ops.undoStack().size(), 1);
}

// Creates a QCoreApplication without a GUI, which gives the tests the event loop that their waits
// depend on.
QTEST_GUILESS_MAIN(TestFileOpsEngine)
#include "tst_fileopsengine.moc"
