// The compare and duplicates sheets as a person uses them: opened through the pane's flag
// with the second pane's folder on the right, a comparison that starts at once, rows that go
// while the sides are swapped, copies queued per destination folder and a fresh comparison
// when they end, a sync that refuses a side read only in places; the duplicates sheet trashing all
// but one copy as one change that undo brings back.
#include "../window/WindowTestSupport.h"

#include "fileops/FileOps.h"
#include "organize/CompareRowsModel.h"
#include "organize/CompareSheet.h"
#include "organize/DuplicatesModel.h"
#include "organize/DuplicatesView.h"
#include "shell/Features.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferManager.h"
#include "window/BrowserSheets.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// One "status path" string per row of the full list, so same rows appear as well, which the table
// would hide by default.
QStringList rowTexts(const CompareSheet &sheet)
{
    QStringList texts;
    for (const FolderCompare::Row &row : sheet.model().allRows())
        texts.append(FolderCompare::rawValue(row.status) + QLatin1Char(' ') + row.path);
    return texts;
}

// Two folders: "b.txt" and "sub/c.txt" only on the left, "a.txt" the same on both sides.
struct TwoFolders
{
    // The folders are deleted with this object, so each test declares it before the sheet, which
    // is then destroyed first.
    QTemporaryDir left;
    QTemporaryDir right;
    TwoFolders()
    {
        writeFile(left.filePath("a.txt"), "same");
        writeFile(right.filePath("a.txt"), "same");
        // Permissions and date are made equal as well as the content, so that nothing about a.txt
        // differs between the sides.
        QFile::setPermissions(right.filePath("a.txt"), QFile(left.filePath("a.txt")).permissions());
        writeFile(left.filePath("b.txt"), "left only");
        QDir(left.path()).mkpath("sub");
        writeFile(left.filePath("sub/c.txt"), "deeper");
        const QDateTime when = QFileInfo(left.filePath("a.txt")).lastModified();
        QFile file(right.filePath("a.txt"));
        // ReadWrite keeps the content, where WriteOnly alone would truncate the file. The date is
        // set last because writing would change it again.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(when, QFileDevice::FileModificationTime);
    }
};

// A failing QVERIFY here marks the test as failed but returns only from this helper, so the caller
// goes on.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The count is the total since the spy was attached, not since the last wait: callers pass 1, then
// 2, then 3. The sheet must also be idle, so its rows can be read at once.
[[nodiscard]] bool waitCompared(CompareSheet &sheet, QSignalSpy &spy, int count)
{
    return QTest::qWaitFor([&] { return spy.size() >= count && !sheet.isWorking(); }, 20'000);
}

} // namespace

class TestCompareSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opensFromTheFlagWithTheSecondPaneOnTheRight();
    void swappingDropsTheRowsAtOnce();
    void copiesGoPerFolderAndCompareAgain();
    void syncRefusesASideReadOnlyInPlaces();
    void syncLeavesAloneWhatChangedSinceTheCompare();
    void duplicatesTrashAllButOneAndUndo();
};

void TestCompareSheet::initTestCase()
{
    // Both features are installed before any test runs, as the first one opens the compare sheet
    // through the window's flag.
    Features::install(CommandFeature::compareSheet);
    Features::install(CommandFeature::duplicatesSheet);
}

void TestCompareSheet::opensFromTheFlagWithTheSecondPaneOnTheRight()
{
    WindowFixture fixture({"a.txt", "left.txt"});
    QVERIFY(fixture.open());
    QTemporaryDir right;
    writeFile(right.filePath("right.txt"), "r");
    QVERIFY(fixture.addSecondPane(right.path()));
    // Setting the flag is all the test does to open the sheet. The folders must come from the two
    // panes.
    fixture.state().setShowCompare(true);
    CompareSheet *sheet = fixture.tab().sheets()->compareSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->left(), fixture.root.path());
    QCOMPARE(sheet->right(), std::optional(right.path()));
    // Nothing here calls run(), so the wait passes only if opening the sheet starts the
    // comparison.
    QVERIFY(QTest::qWaitFor([sheet] { return sheet->isCompared() && !sheet->isWorking(); }, 20'000));
    QCOMPARE(rowTexts(*sheet), QStringList({"leftOnly a.txt", "leftOnly left.txt", "rightOnly right.txt"}));
    // Two names on the left and one on the right make 3. The text between this start and the
    // ending is left unchecked.
    QVERIFY(sheet->summaryText().startsWith("3 differences \u00B7 "));
    QVERIFY(sheet->summaryText().endsWith(" s"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing by Escape must clear the flag too, or setting it to true again below would be no
    // change.
    QVERIFY(QTest::qWaitFor([&] { return !fixture.state().showCompare(); }));

    // Without a second pane the right side waits for a folder.
    fixture.tab().panes().setOther(nullptr);
    fixture.state().setShowCompare(true);
    // Fetched again, since the pointer from the first opening may not outlive the closing.
    sheet = fixture.tab().sheets()->compareSheet();
    QVERIFY(sheet);
    QVERIFY(!sheet->right());
    QCOMPARE(sheet->chipText("Right"), QStringLiteral("Choose a folder\u2026"));
    QVERIFY(!sheet->compareButton()->isEnabled());
    QCOMPARE(sheet->emptyTitle(), QStringLiteral("Compare two folders"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !fixture.state().showCompare(); }));
}

void TestCompareSheet::swappingDropsTheRowsAtOnce()
{
    TwoFolders folders;
    CompareSheet sheet(folders.left.path(), folders.right.path(), {});
    QSignalSpy compared(&sheet, &CompareSheet::compared);
    QVERIFY(waitCompared(sheet, compared, 1));
    // A folder found on one side only is a single row: sub is listed, sub/c.txt inside it is not.
    QCOMPARE(rowTexts(sheet), QStringList({"same a.txt", "leftOnly b.txt", "leftOnly sub"}));
    sheet.selectPaths({"b.txt", "sub"});
    QVERIFY(sheet.copyRightButton()->isEnabled());

    // The checks up to the next wait run without returning to the event loop, so they see what
    // swapSides() does within the call itself.
    sheet.swapSides();
    // Rows of the old sides would copy the wrong way: none remain while the new run goes.
    QVERIFY(sheet.isWorking());
    QVERIFY(sheet.model().allRows().isEmpty());
    QVERIFY(sheet.selectedPaths().isEmpty());
    QVERIFY(!sheet.copyRightButton()->isEnabled());
    QVERIFY(!sheet.syncButton()->isEnabled());
    QVERIFY(waitCompared(sheet, compared, 2));
    QCOMPARE(rowTexts(sheet), QStringList({"same a.txt", "rightOnly b.txt", "rightOnly sub"}));
}

void TestCompareSheet::copiesGoPerFolderAndCompareAgain()
{
    TwoFolders folders;
    QList<std::shared_ptr<TransferJob>> jobs;
    CompareSheet::Hooks hooks;
    // The hook only collects the jobs. Nothing is copied until the test does it by hand.
    hooks.enqueue = [&jobs](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
    QList<CompareCopy::Question> asked;
    hooks.ask = [&asked](const CompareCopy::Question &question) {
        asked.append(question);
        // The answer is the index of the chosen button, and 0 is the one that goes ahead.
        return 0;
    };
    CompareSheet sheet(folders.left.path(), folders.right.path(), hooks);
    QSignalSpy compared(&sheet, &CompareSheet::compared);
    QVERIFY(waitCompared(sheet, compared, 1));
    sheet.selectPaths({"b.txt", "sub"});
    sheet.copySelected(CompareCopy::Direction::toRight);
    QVERIFY(asked.isEmpty()); // nothing on the right is replaced
    // A file and a folder, but both go straight into the right folder, so one job carries them.
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0]->kind(), TransferJob::Kind::copy);
    QCOMPARE(jobs[0]->conflict, TransferJob::Conflict::replace);
    QCOMPARE(jobs[0]->sources(), QStringList({folders.left.filePath("b.txt"), folders.left.filePath("sub")}));
    QCOMPARE(jobs[0]->destination(), std::optional(folders.right.path()));

    // The queue's work, done here; its end compares again.
    QVERIFY(QFile::copy(folders.left.filePath("b.txt"), folders.right.filePath("b.txt")));
    QVERIFY(QDir(folders.right.path()).mkpath("sub"));
    QVERIFY(QFile::copy(folders.left.filePath("sub/c.txt"), folders.right.filePath("sub/c.txt")));
    // The collected job never runs, so its finish callback is called by hand. The sheet must have
    // set it before queuing, and it has to bring the second comparison.
    jobs[0]->onFinish();
    QVERIFY(waitCompared(sheet, compared, 2));
    QCOMPARE(sheet.emptyTitle(), QStringLiteral("The folders match"));

    // Replacing asks first, and Cancel copies nothing.
    writeFile(folders.left.filePath("a.txt"), "longer on the left");
    // The third comparison turns a.txt from same into different, which makes it a row where a copy
    // replaces something.
    sheet.run();
    QVERIFY(waitCompared(sheet, compared, 3));
    hooks.ask = [&asked](const CompareCopy::Question &question) {
        asked.append(question);
        // Index 1 is Cancel in this question.
        return 1;
    };
    sheet.setHooks(hooks);
    sheet.selectPaths({"a.txt"});
    // Copying to the left would overwrite the longer a.txt there, so this time the question must
    // come.
    sheet.copySelected(CompareCopy::Direction::toLeft);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].message, QStringLiteral("Replace 1 item on the left?"));
    // Still the one job from the first copy, so the cancelled one queued nothing.
    QCOMPARE(jobs.size(), 1);
}

void TestCompareSheet::syncRefusesASideReadOnlyInPlaces()
{
    // Mode 0 doesn't stop root, so the folder would be read in full and there would be nothing to
    // refuse.
    if (!modesBind())
        QSKIP("root reads every folder");
    TwoFolders folders;
    QDir(folders.right.path()).mkpath("locked");
    writeFile(folders.right.filePath("locked/kept.txt"), "unread");
    writeFile(folders.left.filePath("locked/kept.txt"), "unread");
    // Set after the file inside is written, because a folder with mode 0 can't be entered any
    // more. The left's copy stays readable, so only one side is incomplete.
    QVERIFY(setMode(folders.right.filePath("locked"), 0));
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<CompareCopy::Question> asked;
    CompareSheet::Hooks hooks;
    hooks.enqueue = [&jobs](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
    hooks.ask = [&asked](const CompareCopy::Question &question) {
        asked.append(question);
        return 0;
    };
    CompareSheet sheet(folders.left.path(), folders.right.path(), hooks);
    QSignalSpy compared(&sheet, &CompareSheet::compared);
    QVERIFY(waitCompared(sheet, compared, 1));
    QVERIFY(!sheet.rightSide().complete());
    QVERIFY(sheet.leftSide().complete());
    const auto *warning = sheet.findChild<QLabel *>(QStringLiteral("warning"));
    QVERIFY(warning);
    QCOMPARE(warning->text(), QStringLiteral("Some of the right folder couldn't be read"));
    sheet.syncNewer();
    // Restored before the outcome is checked: a failing check returns from the test, and the
    // temporary folder could not be emptied while locked stays at mode 0. This works because
    // syncNewer() asks before it returns.
    QVERIFY(setMode(folders.right.filePath("locked"), 0700));
    QCOMPARE(asked.size(), 1);
    // The hook answers 0 here too, but with a single button that must not start a sync, as the
    // empty job list at the end confirms.
    QCOMPARE(asked[0].buttons.size(), 1); // it only informs
    QCOMPARE(asked[0].message, QStringLiteral("Sync needs both folders read in full"));
    // The text has to name the folder and its side, not just say that something was unreadable.
    QVERIFY2(asked[0].informative.contains("1 folder on the right (\u201Clocked\u201D)"), qPrintable(asked[0].informative));
    QVERIFY(jobs.isEmpty());
}

// Runs a real queue, so the files are truly copied. The changes made between the compare and the
// sync must be noticed when the jobs run, not overwritten on the strength of old rows.
void TestCompareSheet::syncLeavesAloneWhatChangedSinceTheCompare()
{
    QTemporaryDir left, right;
    const QDateTime older = QDateTime::currentDateTime().addDays(-2);
    // Both dates lie in the past, two days ago and an hour after that, so a file written during
    // the test without a set date is newer than either.
    const QDateTime newer = older.addSecs(3600);
    const auto put = [](const QString &path, const QByteArray &content, const QDateTime &when) {
        writeFile(path, content);
        // The date comes after the content, since writing would move it to now.
        setModified(path, when);
    };
    // Each newer on the left, so the sync would replace the right's copy.
    put(left.filePath("edited.txt"), "left newer", newer);
    // "right old!" is 10 bytes, as is the "right EDIT" that replaces it later, so the size can't
    // give that edit away.
    put(right.filePath("edited.txt"), "right old!", older);
    put(left.filePath("grown.txt"), "new", newer);
    put(right.filePath("grown.txt"), "old", older);
    put(left.filePath("plain.txt"), "plain new", newer);
    put(right.filePath("plain.txt"), "plain old", older);
    put(left.filePath("appears.txt"), "from the left", newer);
    put(left.filePath("fresh.txt"), "fresh", newer);
    // Only on the right, so the sync has to copy in the other direction as well.
    put(right.filePath("back.txt"), "back", newer);

    // Declared before the queue and the sheet, so it is destroyed after both of them.
    FileOps ops;
    TransferManager queue(ops);
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<CompareCopy::Question> asked;
    CompareSheet::Hooks hooks;
    hooks.enqueue = [&](std::shared_ptr<TransferJob> job) {
        // The list takes its share before the move, which leaves job empty. The test needs it
        // later to read the phase and the note.
        jobs.append(job);
        queue.enqueue(std::move(job));
    };
    hooks.ask = [&asked](const CompareCopy::Question &question) {
        asked.append(question);
        return 0;
    };
    CompareSheet sheet(left.path(), right.path(), hooks);
    QSignalSpy compared(&sheet, &CompareSheet::compared);
    QSignalSpy reported(&sheet, &CompareSheet::leftAloneReported);
    QVERIFY(waitCompared(sheet, compared, 1));

    // After the compare: the person edits the right's copy in place (same size, another
    // date, still older than the left's), the left's source grows, and a file appears on
    // the right under a name the left had alone.
    put(right.filePath("edited.txt"), "right EDIT", older.addSecs(60));
    // Here the source changes, not the target: same date, but 14 bytes in place of 3.
    put(left.filePath("grown.txt"), "new and longer", newer);
    // When compared, this name existed only on the left, so the copy was planned with nothing to
    // replace.
    writeFile(right.filePath("appears.txt"), "mine");

    sheet.syncNewer();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].buttons.first(), QStringLiteral("Sync"));
    // One job per destination: back.txt goes to the left, and the other five names go to the
    // right.
    QCOMPARE(jobs.size(), 2);
    // The signal must come after both jobs have ended, because the checks below read files on both
    // sides and the phase of a job.
    QVERIFY(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 30'000));

    // What changed is as the person left it; the rest is synced.
    QCOMPARE(readExact(right.filePath("edited.txt")), QByteArray("right EDIT"));
    QCOMPARE(readExact(right.filePath("grown.txt")), QByteArray("old"));
    QCOMPARE(readExact(left.filePath("grown.txt")), QByteArray("new and longer"));
    QCOMPARE(readExact(right.filePath("appears.txt")), QByteArray("mine"));
    QCOMPARE(readExact(right.filePath("plain.txt")), QByteArray("plain new"));
    QCOMPARE(readExact(right.filePath("fresh.txt")), QByteArray("fresh"));
    QCOMPARE(readExact(left.filePath("back.txt")), QByteArray("back"));

    // The person is told which, and so is the transfer's line.
    QStringList sources = reported.first().first().toStringList();
    // Sorted, so the test doesn't depend on the order of the report. The paths are the sources on
    // the left, even where it was the right's file that changed.
    sources.sort();
    QCOMPARE(sources, QStringList({left.filePath("appears.txt"), left.filePath("edited.txt"), left.filePath("grown.txt")}));
    // The first question was the confirmation; the second is the report of what was left alone.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].message, QStringLiteral("3 items were left alone"));
    for (const char *name : {"edited.txt", "grown.txt", "appears.txt"})
        QVERIFY2(asked[1].informative.contains(QStringLiteral("\u201C%1\u201D from the left").arg(name)), qPrintable(asked[1].informative));
    QVERIFY(!asked[1].informative.contains("plain.txt"));
    // Found by its destination, because the order in which the two directions are queued is not
    // part of the test.
    const auto toRight = std::find_if(jobs.begin(), jobs.end(), [&](const auto &job) { return job->destination() == right.path(); });
    QVERIFY(toRight != jobs.end());
    // Leaving items alone doesn't fail the job: it ends as done, and the note carries the three
    // names' count.
    QCOMPARE((*toRight)->phase(), TransferJob::Phase(TransferJob::Phase::done));
    QVERIFY((*toRight)->note());
    QVERIFY2((*toRight)->note()->startsWith("3 left alone, changed since the compare: "), qPrintable(*(*toRight)->note()));
}

void TestCompareSheet::duplicatesTrashAllButOneAndUndo()
{
    QTemporaryDir dir;
    const QByteArray contents(4096, 'd');
    for (const char *name : {"one.bin", "two.bin", "three.bin"})
        writeFile(dir.filePath(name), contents);
    // Same size as the copies but other content, so grouping by size alone would wrongly include
    // it.
    writeFile(dir.filePath("other.bin"), QByteArray(4096, 'o'));
    FileOps engine;
    DuplicatesView view(dir.path(), engine, {});
    QSignalSpy scanned(&view, &DuplicatesView::scanned);
    QVERIFY(QTest::qWaitFor([&] { return !scanned.isEmpty(); }, 20'000));
    // One of three copies is kept, so two files of 4096 bytes make the 8 KB.
    QCOMPARE(view.summaryText(), QStringLiteral("1 group \u00B7 8 KB could be freed"));
    view.markAllButOldest();
    // Only the number is checked, not which file is kept, as the three are written moments apart.
    QCOMPARE(view.model().marked().size(), 2);
    QCOMPARE(view.trashButton()->text(), QStringLiteral("Move 2 to Trash"));

    QSignalSpy trashed(&view, &DuplicatesView::trashed);
    view.trashMarked();
    view.trashMarked(); // a second press while the batch runs starts nothing
    QCOMPARE(engine.runningBatches(), 1);
    // Waits for the signal and for the engine to be idle, so a second batch would have run its
    // course before the signals are counted.
    QVERIFY(QTest::qWaitFor([&] { return !trashed.isEmpty() && engine.runningBatches() == 0; }, 20'000));
    QCOMPARE(trashed.size(), 1);
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(left.size(), 2); // one copy and other.bin
    QVERIFY(left.contains("other.bin"));
    // With one copy left there is no group any more, and the view must show that without the test
    // asking for a new scan.
    QCOMPARE(view.summaryText(), QStringLiteral("No duplicate files found."));
    QCOMPARE(engine.undoTitle(), QStringLiteral("Undo Trash Duplicates"));

    // A single undo has to bring back both files, from the two left to four. It is waited for
    // because the files need not be back when the call returns.
    engine.undo();
    QVERIFY(QTest::qWaitFor([&] { return QDir(dir.path()).entryList(QDir::Files).size() == 4; }, 20'000));
    for (const char *name : {"one.bin", "two.bin", "three.bin"})
        QCOMPARE(readExact(dir.filePath(name)), contents);
}

// The sheets are widgets, so this test needs the full application object.
QTEST_MAIN(TestCompareSheet)
#include "tst_comparesheet.moc"
