// The rename preview judges names the way a rename will treat them and flags collisions as a
// case-insensitive disk sees them; the plan goes through temporary names where items trade
// names, and runs all or nothing: a failure leaves every original name, one undo restores a
// finished batch, and bytes that are not UTF-8 survive.
#include "organize/RenamePreview.h"

#include "TestSupport.h"
#include "fileops/FileOps.h"

#include <QDir>
#include <QTest>

// Lets RenameRules be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(RenameRules)

namespace {

// The three texts of an activity entry that the tests look at; the engine's other two arguments
// are dropped.
struct Entry
{
    QString kind, title, detail;
};

// A private engine whose activity entries are kept.
struct Engine
{
    // `entries` must stay declared before `ops`: the callback appends to it, so it has to exist
    // first and be destroyed last.
    QList<Entry> entries;
    // The callback captures `this`, so an Engine must stay where it was made; a copy would still
    // write to the first one's list.
    FileOps ops{[this](const QString &kind, const QString &title, const QString &detail, const QStringList &,
                       bool) { entries.append({kind, title, detail}); }};

    OpOutcome run(const QList<FileOp> &plan, const QString &title = QStringLiteral("Rename"))
    {
        FileOps::BatchRules rules;
        // Set for every run, so that a failed step takes back the steps before it. The tests for
        // failures depend on this.
        rules.allOrNothing = true;
        QFuture<OpOutcome> future = ops.run(plan, title, rules);
        // qWaitFor() keeps handling events, so work the engine hands back to this thread can
        // finish. After 60 seconds the caller gets an empty outcome.
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
            return {};
        return future.result();
    }
    // True means only that the undo ended within 20 seconds, not that it succeeded. The tests look
    // at the files or at lastError() for that.
    bool undo()
    {
        ops.undo();
        return QTest::qWaitFor([&] { return !ops.isUndoing(); }, 20000);
    }
};

// Files named `names` in `dir`, each holding its own name.
void makeFiles(const QTemporaryDir &dir, const QStringList &names)
{
    // The contents record the name a file started with, so after any renames it can be told which
    // file ended up where.
    for (const QString &name : names)
        writeFile(dir.filePath(name), name.toUtf8());
}

QStringList namesIn(const QString &folder)
{
    // Hidden items are included so that a temporary name left behind, which starts with a dot,
    // would show up.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Plain text order puts capitals first, so LOWER.txt comes before a.txt in the expected lists.
    names.sort();
    return names;
}

// Builds a preview row without a problem and without looking at the disk, so a plan can be tested
// apart from the preview.
RenamePreview row(const QTemporaryDir &dir, const QString &from, const QString &to)
{
    return {dir.filePath(from), to, std::nullopt};
}

RenameRules findReplace(const QString &find, const QString &replace)
{
    RenameRules rules;
    rules.find = find;
    rules.replace = replace;
    return rules;
}

// The number takes the place of the name and the extension stays: start 1 with padding 2 gives
// 01.txt. A step of 0 gives each item the same number.
RenameRules numberedReplace(qint64 start, qint64 step, qint64 padding, const QString &prefix = {})
{
    RenameRules rules;
    rules.number = true;
    rules.numberPosition = RenameRules::NumberPosition::replace;
    rules.start = start;
    rules.step = step;
    rules.padding = padding;
    rules.prefix = prefix;
    return rules;
}

} // namespace

// Each test has its own folder, and those that rename on disk their own engine, so undo steps and
// activity entries start empty.
class TestRenamePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void problems_data();
    void problems();
    void invalidPatternKeepsEveryName();
    void planShapes_data();
    void planShapes();
    void temporaryNamesStayWithin255Bytes();
    void swapAndCaseOnlyRenameOnDisk();
    void shiftedChainKeepsEveryContent();
    void itemGoneAfterThePreviewLeavesEveryName();
    void refusedFinalStepPutsEveryNameBack();
    void namesThatAreNotUtf8KeepTheirBytes();
};

void TestRenamePreview::problems_data()
{
    // `files` are put on disk and `batch` names those to be renamed. What is in `files` but not in
    // `batch` is there to be run into.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<RenameRules>("rules");
    QTest::addColumn<QStringList>("newNames");
    QTest::addColumn<QStringList>("problems"); // "" for none

    const QString exists = RenameProblems::exists("keep.txt");
    QTest::newRow("a name taken outside the batch")
        << QStringList{"c.txt", "keep.txt"} << QStringList{"c.txt"} << findReplace("c", "keep")
        << QStringList{"keep.txt"} << QStringList{exists};
    QTest::newRow("taken in another letter case")
        << QStringList{"report.pdf", "x.pdf"} << QStringList{"x.pdf"} << findReplace("x", "Report")
        << QStringList{"Report.pdf"} << QStringList{RenameProblems::exists("Report.pdf")};
    // Names a case-insensitive disk takes for one, though lower case tells them apart.
    QTest::newRow("a long s meets s in upper case (FAT, exFAT)")
        << QStringList{"s.txt", "a.txt"} << QStringList{"a.txt"} << findReplace("a", QString(QChar(0x017F)))
        << QStringList{QString(QChar(0x017F)) + ".txt"} << QStringList{RenameProblems::exists(QString(QChar(0x017F)) + ".txt")};
    QTest::newRow("a dotless i meets i in upper case (FAT, exFAT)")
        << QStringList{"I.txt", "a.txt"} << QStringList{"a.txt"} << findReplace("a", QString(QChar(0x0131)))
        << QStringList{QString(QChar(0x0131)) + ".txt"} << QStringList{RenameProblems::exists(QString(QChar(0x0131)) + ".txt")};
    // Folding turns the sharp s into ss, so both names become strasse.txt although they differ in
    // length.
    QTest::newRow("a sharp s meets ss when folded (casefolded ext4)")
        << QStringList{"STRASSE.txt", "a.txt"} << QStringList{"a.txt"} << findReplace("a", QStringLiteral("stra\u00DFe"))
        << QStringList{QStringLiteral("stra\u00DFe.txt")} << QStringList{RenameProblems::exists(QStringLiteral("stra\u00DFe.txt"))};
    // Here e followed by U+0301 is two characters against a single one, so the names must be
    // normalised as well as folded before they are compared.
    QTest::newRow("a decomposed accent meets the composed one (casefolded ext4)")
        << QStringList{QStringLiteral("Caf\u00C9.txt"), "a.txt"} << QStringList{"a.txt"} << findReplace("a", QStringLiteral("cafe\u0301"))
        << QStringList{QStringLiteral("cafe\u0301.txt")} << QStringList{RenameProblems::exists(QStringLiteral("cafe\u0301.txt"))};
    // XXX.jpg is outside the batch and blocks xx.jpg from becoming xxx.jpg. So xx.jpg keeps its
    // name, and that in turn blocks x.jpg. Judging each row once against the names being vacated
    // would miss the second problem.
    RenameRules moreX;
    moreX.prefix = "x";
    QTest::newRow("a name a batch item keeps is taken, down the chain")
        << QStringList{"x.jpg", "xx.jpg", "XXX.jpg"} << QStringList{"x.jpg", "xx.jpg"} << moreX
        << QStringList{"xx.jpg", "xxx.jpg"} << QStringList{RenameProblems::exists("xx.jpg"), RenameProblems::exists("xxx.jpg")};
    // "IMG" does not occur in photo.jpg, so that item keeps its name while the other wants it in
    // another case. Both rows carry the problem, the unchanged one too.
    QTest::newRow("an unchanged item whose name another wants in another case")
        << QStringList{"photo.jpg", "IMG.jpg"} << QStringList{"photo.jpg", "IMG.jpg"} << findReplace("IMG", "Photo")
        << QStringList{"photo.jpg", "Photo.jpg"} << QStringList{RenameProblems::sameNewName(), RenameProblems::sameNewName()};
    // Numbering from 2 turns a1 into a2 and a2 into a3. The name a2.txt exists now but is given up
    // in the same batch, so it is no clash.
    QTest::newRow("a name a batch item holds now is free")
        << QStringList{"a1.txt", "a2.txt"} << QStringList{"a1.txt", "a2.txt"} << numberedReplace(2, 1, 1, "a")
        << QStringList{"a2.txt", "a3.txt"} << QStringList{"", ""};
    QTest::newRow("two rows get one name")
        << QStringList{"a.txt", "b.txt"} << QStringList{"a.txt", "b.txt"} << numberedReplace(1, 0, 2)
        << QStringList{"01.txt", "01.txt"} << QStringList{RenameProblems::sameNewName(), RenameProblems::sameNewName()};
    QTest::newRow("an unchanged item whose name another wants")
        << QStringList{"a.txt", "b.txt"} << QStringList{"a.txt", "b.txt"} << findReplace("a", "b")
        << QStringList{"b.txt", "b.txt"} << QStringList{RenameProblems::sameNewName(), RenameProblems::sameNewName()};
    RenameRules slash;
    // The suffix goes between the name and the extension, so the slash ends up in the middle:
    // a/x.txt.
    slash.suffix = "/x";
    QTest::newRow("a slash") << QStringList{"a.txt"} << QStringList{"a.txt"} << slash << QStringList{"a/x.txt"}
                             << QStringList{RenameProblems::slash()};
    // A NUL is its own fault, never reported as a slash.
    const QString nul(QChar(0));
    // The NUL is joined as a QString because a C string literal would end at it.
    QTest::newRow("a NUL from a replacement")
        << QStringList{"a.txt"} << QStringList{"a.txt"} << findReplace("a", "x" + nul + "y")
        << QStringList{"x" + nul + "y.txt"} << QStringList{RenameProblems::nulCharacter()};
    // $1 stands for the first bracket of the pattern, so the new name is "a", a NUL, and the
    // extension.
    RenameRules nulPattern = findReplace("(a)", "$1" + nul);
    nulPattern.regex = true;
    QTest::newRow("a NUL from a pattern's replacement")
        << QStringList{"a.txt"} << QStringList{"a.txt"} << nulPattern << QStringList{"a" + nul + ".txt"}
        << QStringList{RenameProblems::nulCharacter()};
    // This name has both faults, and the NUL is the one that is reported.
    RenameRules nulSlash;
    nulSlash.prefix = "/" + nul;
    QTest::newRow("a NUL beside a slash") << QStringList{"a.txt"} << QStringList{"a.txt"} << nulSlash
                                          << QStringList{"/" + nul + "a.txt"} << QStringList{RenameProblems::nulCharacter()};
    // One and two dots already mean the folder itself and its parent, so they get the same problem
    // as an empty name.
    QTest::newRow("two dots") << QStringList{"a"} << QStringList{"a"} << findReplace("a", "..") << QStringList{".."}
                              << QStringList{RenameProblems::emptyName()};
    QTest::newRow("nothing left") << QStringList{"a"} << QStringList{"a"} << findReplace("a", "")
                                  << QStringList{""} << QStringList{RenameProblems::emptyName()};
    // The preview shows the blanks as typed but judges the name as empty, since nothing is left
    // once they are dropped.
    QTest::newRow("only blanks") << QStringList{"a"} << QStringList{"a"} << findReplace("a", " \t ")
                                 << QStringList{" \t "} << QStringList{RenameProblems::emptyName()};
    QTest::newRow("a dot") << QStringList{"a"} << QStringList{"a"} << findReplace("a", ".") << QStringList{"."}
                           << QStringList{RenameProblems::emptyName()};
    RenameRules upper;
    upper.caseMode = RenameRules::CaseMode::upper;
    // On a case-insensitive view the new name clashes with the item's own old name, which must not
    // count as taken.
    QTest::newRow("only the case of its own name") << QStringList{"lower.txt"} << QStringList{"lower.txt"} << upper
                                                   << QStringList{"LOWER.txt"} << QStringList{""};
    RenameRules blanks;
    // With the blanks dropped the item keeps its own name, so there is neither a problem nor a
    // rename.
    blanks.prefix = "  ";
    QTest::newRow("blanks around the name go, as a rename drops them")
        << QStringList{"a.txt", "keep.txt"} << QStringList{"a.txt"} << blanks << QStringList{"a.txt"} << QStringList{""};
    RenameRules colon;
    colon.prefix = "12:30 ";
    QTest::newRow("a colon is a character like others here")
        << QStringList{"a.txt"} << QStringList{"a.txt"} << colon << QStringList{"12:30 a.txt"} << QStringList{""};
    RenameRules long255;
    // 250 + 5 for "a.txt" is exactly the limit of 255; the next case has one more.
    long255.prefix = QString(250, 'x');
    QTest::newRow("255 bytes pass") << QStringList{"a.txt"} << QStringList{"a.txt"} << long255
                                    << QStringList{QString(250, 'x') + "a.txt"} << QStringList{""};
    RenameRules long256;
    long256.prefix = QString(251, 'x');
    QTest::newRow("256 bytes fail") << QStringList{"a.txt"} << QStringList{"a.txt"} << long256
                                    << QStringList{QString(251, 'x') + "a.txt"} << QStringList{RenameProblems::tooLong()};
    RenameRules wide;
    wide.find = "a";
    // The limit counts bytes, not characters: 128 characters of two bytes each in UTF-8 make 256.
    wide.replace = QString(128, QChar(0x00E9));
    QTest::newRow("128 two-byte characters fail") << QStringList{"a"} << QStringList{"a"} << wide
                                                  << QStringList{QString(128, QChar(0x00E9))}
                                                  << QStringList{RenameProblems::tooLong()};
}

void TestRenamePreview::problems()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, batch);
    QFETCH(RenameRules, rules);
    QFETCH(QStringList, newNames);
    QFETCH(QStringList, problems);
    QTemporaryDir dir;
    makeFiles(dir, files);
    const QList<RenamePreview> rows = renamePreview(pathsIn(dir, batch), rules);
    QCOMPARE(rows.size(), batch.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The rows must keep the order of the batch, because the expected names and problems are
        // matched by position.
        QCOMPARE(rows[i].path, dir.filePath(batch[i]));
        QCOMPARE(rows[i].newName, newNames[i]);
        // No problem is read as an empty string, which is how the data rows write it.
        QCOMPARE(rows[i].problem.value_or(QString()), problems[i]);
    }
    // Rows with problems and unchanged rows give no renames.
    for (const FileOp &op : renamePlan(rows)) {
        // Every operation, temporary or final, names the item by its old path, so it can be looked
        // up in the batch. Index -1 would be out of range, so it is tested first.
        const qsizetype i = batch.indexOf(itemName(op.path));
        QVERIFY(i >= 0 && problems[i].isEmpty());
    }
}

void TestRenamePreview::invalidPatternKeepsEveryName()
{
    QTemporaryDir dir;
    makeFiles(dir, {"a.txt", "b.txt"});
    // The character class and the bracket are never closed, so the pattern cannot be compiled.
    RenameRules rules = findReplace("([a-", "x");
    rules.regex = true;
    const QList<RenamePreview> rows = renamePreview(pathsIn(dir, {"a.txt", "b.txt"}), rules);
    QCOMPARE(rows.size(), 2);
    for (const RenamePreview &row : rows) {
        // A broken pattern must not half apply: each row keeps its present name and carries the
        // problem.
        QCOMPARE(row.newName, itemName(row.path));
        QVERIFY(row.problem && row.problem->startsWith("Pattern isn't valid: "));
        // Longer than the fixed part means that the reason is given after it.
        QVERIFY(row.problem->size() > QStringLiteral("Pattern isn't valid: ").size());
    }
    QVERIFY(renamePlan(rows).isEmpty());
}

void TestRenamePreview::planShapes_data()
{
    QTest::addColumn<QStringList>("rows"); // "from>to" each
    QTest::addColumn<int>("operations");
    QTest::addColumn<QStringList>("viaTemporary");
    // Each of the three needs a hop. Two trade names, and the third differs only in case, which a
    // case-insensitive disk could refuse or ignore. Three hops and three final renames make 6.
    QTest::newRow("swap and a case-only change") << QStringList{"a.txt>b.txt", "b.txt>a.txt", "lower.txt>LOWER.txt"} << 6
                                                 << QStringList{"a.txt", "b.txt", "lower.txt"};
    // 4.txt is free, but 3.txt still takes a hop because another row wants the name it holds.
    QTest::newRow("a shifted chain") << QStringList{"1.txt>2.txt", "2.txt>3.txt", "3.txt>4.txt"} << 6
                                     << QStringList{"1.txt", "2.txt", "3.txt"};
    QTest::newRow("a lone rename to a free name") << QStringList{"a.txt>z.txt"} << 1 << QStringList{};
    // c.txt wants a free name and nobody wants its own, so it is renamed directly: two hops and
    // three final renames.
    QTest::newRow("only the items that trade names") << QStringList{"a.txt>b.txt", "b.txt>a.txt", "c.txt>d.txt"} << 5
                                                     << QStringList{"a.txt", "b.txt"};
    QTest::newRow("unchanged rows") << QStringList{"a.txt>a.txt"} << 0 << QStringList{};
}

void TestRenamePreview::planShapes()
{
    QFETCH(QStringList, rows);
    QFETCH(int, operations);
    QFETCH(QStringList, viaTemporary);
    QTemporaryDir dir;
    QList<RenamePreview> previews;
    // No file is created, so the plan has to follow from the rows alone.
    for (const QString &pair : rows)
        previews.append(row(dir, pair.section('>', 0, 0), pair.section('>', 1)));
    const QList<FileOp> plan = renamePlan(previews);
    QCOMPARE(plan.size(), operations);
    // Temporary renames first, in row order, then one final rename per row from its old path.
    QStringList temporary;
    for (qsizetype i = 0; i < viaTemporary.size(); ++i) {
        const FileOp &op = plan[i];
        QCOMPARE(op.kind, FileOp::Kind::rename);
        // The leading dot hides the item during the hop, and the eight hexadecimal digits keep the
        // temporary names apart.
        QVERIFY2(QRegularExpression("^\\.velto-rename-[0-9A-F]{8}-").match(op.name).hasMatch(), qPrintable(op.name));
        // The old name stays at the end of the temporary one. Names that would grow past 255 bytes
        // are cut instead, as the next test shows.
        QVERIFY(op.name.endsWith(itemName(op.path)));
        temporary.append(itemName(op.path));
    }
    QCOMPARE(temporary, viaTemporary);
    // What follows the hops must carry the wanted names only. A temporary name here would stay on
    // disk.
    for (qsizetype i = viaTemporary.size(); i < plan.size(); ++i)
        QVERIFY(!plan[i].name.startsWith(".velto-rename-"));
}

void TestRenamePreview::temporaryNamesStayWithin255Bytes()
{
    QTemporaryDir dir;
    const QString longName = QString(120, QChar(0x00E9)) + "ab.txt"; // 246 bytes
    const QString other = QString(252, 'y') + ".md";                // 255 bytes
    // The temporary prefix takes 23 bytes, so 246 and 255 would become 269 and 278, both over the
    // limit. The kept part of each name has to be cut.
    const QList<FileOp> plan = renamePlan({row(dir, longName, other), row(dir, other, longName)});
    QCOMPARE(plan.size(), 4);
    for (const FileOp &op : plan)
        QVERIFY2(FileNames::toKernel(op.name).size() <= 255, qPrintable(op.name));
    // Cut at whole characters: the name is still valid text.
    QVERIFY(QString::fromUtf8(FileNames::toKernel(plan[0].name)) == plan[0].name);

    // And on disk: both items trade their long names.
    makeFiles(dir, {longName, other});
    Engine engine;
    const OpOutcome outcome = engine.run(plan);
    QVERIFY(outcome.failed.isEmpty());
    // Each file holds its old name, so after the trade the contents under one name are the other
    // name.
    QCOMPARE(readExact(dir.filePath(longName)), other.toUtf8());
    QCOMPARE(readExact(dir.filePath(other)), longName.toUtf8());
}

void TestRenamePreview::swapAndCaseOnlyRenameOnDisk()
{
    QTemporaryDir dir;
    makeFiles(dir, {"a.txt", "b.txt", "lower.txt", "keep.txt"});
    Engine engine;
    // Six operations for three items, so the checks on the activity entry and the undo step below
    // cover more than a single rename.
    const QList<FileOp> plan =
        renamePlan({row(dir, "a.txt", "b.txt"), row(dir, "b.txt", "a.txt"), row(dir, "lower.txt", "LOWER.txt")});
    const OpOutcome outcome = engine.run(plan, "Rename 3 Items");
    QVERIFY(outcome.failed.isEmpty());
    QCOMPARE(readExact(dir.filePath("a.txt")), QByteArray("b.txt"));
    QCOMPARE(readExact(dir.filePath("b.txt")), QByteArray("a.txt"));
    // The exact list proves two things: no temporary name is left over, and keep.txt was not
    // touched.
    QCOMPARE(namesIn(dir.path()), QStringList({"LOWER.txt", "a.txt", "b.txt", "keep.txt"}));

    // One activity entry that shows each item going from its old name to its new one.
    QCOMPARE(engine.entries.size(), 1);
    QCOMPARE(engine.entries[0].title, QStringLiteral("Rename 3 Items"));
    // The hops are a detail of the plan, so the entry must join both steps of an item into one
    // line.
    QVERIFY2(!engine.entries[0].detail.contains(".velto-rename"), qPrintable(engine.entries[0].detail));
    QVERIFY2(engine.entries[0].detail.contains("a.txt \u2192 b.txt"), qPrintable(engine.entries[0].detail));

    // One undo step restores all.
    QCOMPARE(engine.ops.undoStack().size(), 1);
    QVERIFY(engine.undo());
    QCOMPARE(readExact(dir.filePath("a.txt")), QByteArray("a.txt"));
    QCOMPARE(readExact(dir.filePath("b.txt")), QByteArray("b.txt"));
    QCOMPARE(namesIn(dir.path()), QStringList({"a.txt", "b.txt", "keep.txt", "lower.txt"}));
    // undo() reports only that it ended, so an empty last error is what shows that it went well.
    QCOMPARE(engine.ops.lastError(), QString());
}

void TestRenamePreview::shiftedChainKeepsEveryContent()
{
    QTemporaryDir dir;
    makeFiles(dir, {"1.txt", "2.txt", "3.txt"});
    // Each item takes the next one's name, and only 4.txt is free. Done one after the other from
    // the front, the first rename would run into 2.txt.
    const QList<RenamePreview> rows = renamePreview(pathsIn(dir, {"1.txt", "2.txt", "3.txt"}), numberedReplace(2, 1, 1));
    QCOMPARE(rows[2].newName, QStringLiteral("4.txt"));
    QVERIFY(!rows[0].problem && !rows[1].problem && !rows[2].problem);
    Engine engine;
    QVERIFY(engine.run(renamePlan(rows)).failed.isEmpty());
    QCOMPARE(namesIn(dir.path()), QStringList({"2.txt", "3.txt", "4.txt"}));
    // The contents have moved up by one: what is now 2.txt was written as 1.txt.
    QCOMPARE(readExact(dir.filePath("2.txt")), QByteArray("1.txt"));
    QCOMPARE(readExact(dir.filePath("3.txt")), QByteArray("2.txt"));
    QCOMPARE(readExact(dir.filePath("4.txt")), QByteArray("3.txt"));
    QVERIFY(engine.undo());
    QCOMPARE(namesIn(dir.path()), QStringList({"1.txt", "2.txt", "3.txt"}));
    // The list of names alone would look right even if two files had been swapped; the contents
    // show that the undo put each one back.
    QCOMPARE(readExact(dir.filePath("3.txt")), QByteArray("3.txt"));
}

void TestRenamePreview::itemGoneAfterThePreviewLeavesEveryName()
{
    QTemporaryDir dir;
    makeFiles(dir, {"1.txt", "2.txt", "3.txt", "4.txt"});
    const QList<RenamePreview> rows =
        renamePreview(pathsIn(dir, {"1.txt", "2.txt", "3.txt", "4.txt"}), numberedReplace(2, 1, 1));
    const QList<FileOp> plan = renamePlan(rows);
    QCOMPARE(plan.size(), 8); // every item trades names: four hops, four final renames
    // The third item goes away between the preview and the rename: its hop fails after two
    // others were done.
    QVERIFY(QFile::remove(dir.filePath("3.txt")));
    Engine engine;
    const OpOutcome outcome = engine.run(plan, "Rename 4 Items");
    // The two hops already made were taken back, which is what `reversed` reports.
    QVERIFY(outcome.reversed);
    // Steps that were taken back do not count as done, and only the step that failed is listed as
    // failed.
    QVERIFY(outcome.done.isEmpty());
    QCOMPARE(outcome.failed.size(), 1);
    QCOMPARE(namesIn(dir.path()), QStringList({"1.txt", "2.txt", "4.txt"}));
    QCOMPARE(readExact(dir.filePath("1.txt")), QByteArray("1.txt"));
    QCOMPARE(readExact(dir.filePath("2.txt")), QByteArray("2.txt"));
    QCOMPARE(readExact(dir.filePath("4.txt")), QByteArray("4.txt"));
    // Nothing was changed in the end, so there must be nothing to undo.
    QVERIFY(engine.ops.undoStack().isEmpty());
    QVERIFY2(engine.ops.lastError().contains("Nothing was changed"), qPrintable(engine.ops.lastError()));
    // A run that was taken back still leaves one entry, of the kind for errors, and no entry for a
    // rename.
    QCOMPARE(engine.entries.size(), 1);
    QCOMPARE(engine.entries[0].kind, QStringLiteral("error"));
}

void TestRenamePreview::refusedFinalStepPutsEveryNameBack()
{
    if (!modesBind())
        QSKIP("file modes do not bind the super-user");
    // A result list can hold items of two folders; the second folder refuses changes.
    QTemporaryDir dir;
    makeFiles(dir, {"x/a.txt", "x/b.txt", "y/c.txt"});
    // Mode 0555 takes away the right to write to the folder. Renaming needs that right on the
    // folder, not on the file.
    QVERIFY(setMode(dir.filePath("y"), 0555));
    const QList<FileOp> plan =
        renamePlan({row(dir, "x/a.txt", "b.txt"), row(dir, "x/b.txt", "a.txt"), row(dir, "y/c.txt", "d.txt")});
    // c.txt needs no hop and stands last, so it fails only after all four steps of the swap in x
    // are done. Taking back has the most work to do this way.
    QCOMPARE(plan.last(), FileOp::rename(dir.filePath("y/c.txt"), "d.txt"));
    Engine engine;
    const OpOutcome outcome = engine.run(plan);
    // The mode goes back before any check can return early; otherwise the temporary folder could
    // not be removed.
    QVERIFY(setMode(dir.filePath("y"), 0755));
    QVERIFY(outcome.reversed);
    QCOMPARE(outcome.failed.size(), 1);
    // makeFiles() writes the whole relative path as contents, so the folder is part of the
    // expected text.
    QCOMPARE(readExact(dir.filePath("x/a.txt")), QByteArray("x/a.txt"));
    QCOMPARE(readExact(dir.filePath("x/b.txt")), QByteArray("x/b.txt"));
    QCOMPARE(namesIn(dir.filePath("x")), QStringList({"a.txt", "b.txt"}));
    QCOMPARE(namesIn(dir.filePath("y")), QStringList({"c.txt"}));
}

void TestRenamePreview::namesThatAreNotUtf8KeepTheirBytes()
{
    QTemporaryDir dir;
    // The byte 0xE9 followed by a space is not valid UTF-8. The name must go through fromKernel(),
    // because ordinary decoding would replace that byte for good.
    const QString cafe = dir.path() + "/" + FileNames::fromKernel("caf\xE9 au lait.txt");
    QVERIFY(writeExact(cafe, "coffee"));
    RenameRules rules;
    // Changing the case and adding a prefix both rebuild the name, and the odd byte has to come
    // through both.
    rules.caseMode = RenameRules::CaseMode::title;
    rules.prefix = "1 ";
    const QList<RenamePreview> rows = renamePreview({cafe}, rules);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows[0].problem);
    // Compared as bytes for the kernel: the letters around 0xE9 change case, the byte itself and
    // the extension stay.
    QCOMPARE(FileNames::toKernel(rows[0].newName), QByteArray("1 Caf\xE9 Au Lait.txt"));
    Engine engine;
    QVERIFY(engine.run(renamePlan(rows)).failed.isEmpty());
    // Finding the file under the exact new bytes shows that the engine kept them as well, not just
    // the preview.
    QCOMPARE(readExact(dir.path() + "/" + FileNames::fromKernel("1 Caf\xE9 Au Lait.txt")), QByteArray("coffee"));
}

QTEST_MAIN(TestRenamePreview)
#include "tst_renamepreview.moc"
