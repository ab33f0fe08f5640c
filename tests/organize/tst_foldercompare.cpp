// The folder comparison on small trees: one-sided subtrees listed once, sizes, dates two
// seconds apart, contents compared byte for byte, links compared as links, packages as
// one item, hidden items, tree order, and sides that could not be read in full.
#include "organize/FolderCompare.h"

#include "TestSupport.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using FolderCompare::Row;
using FolderCompare::Status;

namespace {

// Sets the modification time of `path` to `seconds` since the epoch plus `nanoseconds`.
bool setModified(const QString &path, qint64 seconds, long nanoseconds = 0)
{
    // The same value is used for access and modification time, since utimensat() expects both.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // With AT_SYMLINK_NOFOLLOW a link gets the time itself, not the file it points to.
    return ::utimensat(AT_FDCWD, FileNames::toKernel(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Two sides under one temporary folder.
struct Sides
{
    // `dir` must be declared before `left` and `right`: members are initialised in this order, and
    // both paths are built from it.
    QTemporaryDir dir;
    QString left = dir.filePath("left");
    QString right = dir.filePath("right");
    Sides()
    {
        QDir().mkpath(left);
        QDir().mkpath(right);
    }
    // Both sides get the same modification time unless a test passes another, so two files differ
    // only in what the test varies. Any `side` other than "L" means the right one.
    void write(const QString &side, const QString &path, const QByteArray &content, qint64 modified = 1700000000)
    {
        const QString file = (side == "L" ? left : right) + "/" + path;
        writeFile(file, content);
        // The time is set after the contents, because writing would move it. A failed QVERIFY here
        // returns from write() only; the test is marked as failed but runs on.
        QVERIFY(setModified(file, modified));
    }
    FolderCompare::Result compare(bool contents, bool hidden = false) const
    {
        return FolderCompare::compare(left, right, contents, hidden);
    }
};

// Returns a copy, so it can be called on a result that lives only for the one expression.
std::optional<Row> rowAt(const FolderCompare::Result &result, const QString &path)
{
    for (const Row &row : result.rows) {
        if (row.path == path)
            return row;
    }
    return std::nullopt;
}

// Keeps the order of the rows, so a comparison with a list also checks the tree order.
QStringList pathsOf(const FolderCompare::Result &result)
{
    QStringList paths;
    for (const Row &row : result.rows)
        paths.append(row.path);
    return paths;
}

} // namespace

// The tests with data build their files anew for each data row; no tree is shared between cases.
class TestFolderCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void closeDatesWithDifferentBytesNeedASide();
    void rowKinds_data();
    void rowKinds();
    void foldersOnBothSidesGiveNoRow();
    void treeOrder();
    void linksCompareAsLinks();
    void packagesAreOneItem();
    void hiddenItems();
    void unreadableFolderMakesTheSideIncomplete();
    void unreadableFileHasNoContents();
    void contentsOfEqualSizes_data();
    void contentsOfEqualSizes();
    void rootListsWithoutLeadingSlash();
};

void TestFolderCompare::rows_data()
{
    // The files on disk are the same for each data row. A row chooses only whether contents are
    // read and which path is looked up.
    QTest::addColumn<bool>("contents");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status"); // raw value, "" for no row
    QTest::addColumn<QString>("note");

    QTest::newRow("a one-sided folder is one row") << false << "only-left-dir" << "leftOnly" << "";
    // The row for only-left-dir stands for everything in it, so a file further down must have
    // none.
    QTest::newRow("nothing below it") << false << "only-left-dir/deep/f.txt" << "" << "";
    QTest::newRow("right-only file") << false << "right.txt" << "rightOnly" << "";
    QTest::newRow("size differs") << false << "shared/size.txt" << "different" << "Size differs";
    // "abcd" and "wxyz" have equal size and date. Without reading them they count as the same; the
    // next row reads them and finds the difference.
    QTest::newRow("same size and time, bytes unread") << false << "shared/edit.txt" << "same" << "";
    QTest::newRow("same size and time, bytes read") << true << "shared/edit.txt" << "different" << "Contents differ";
    QTest::newRow("identical bytes") << true << "shared/same.txt" << "same" << "Contents match";
    // The limit is inclusive: a gap of exactly two seconds still counts as the same time, and the
    // next row goes just past it.
    QTest::newRow("dates 2.0 s apart are the same time") << false << "shared/two.txt" << "same" << "";
    QTest::newRow("dates 2.5 s apart") << false << "shared/later.txt" << "different"
                                       << "Same size, modified at different times";
    QTest::newRow("empty files") << true << "shared/empty.txt" << "same" << "Contents match";
    QTest::newRow("a file beside a folder") << false << "mixed" << "different"
                                            << "A folder on one side, a file on the other";
    // Since mixed is a file on the left, the folder on the right has no partner to be merged with,
    // and its items are listed as present on the right only.
    QTest::newRow("the folder's side below it") << false << "mixed/inner.txt" << "rightOnly" << "";
}

void TestFolderCompare::rows()
{
    QFETCH(bool, contents);
    QFETCH(QString, path);
    QFETCH(QString, status);
    QFETCH(QString, note);
    Sides s;
    QVERIFY(QDir().mkpath(s.left + "/shared") && QDir().mkpath(s.right + "/shared"));
    s.write("L", "only-left-dir/deep/f.txt", "x");
    s.write("L", "shared/same.txt", "same");
    s.write("R", "shared/same.txt", "same");
    s.write("L", "shared/edit.txt", "abcd");
    s.write("R", "shared/edit.txt", "wxyz");
    s.write("R", "shared/size.txt", "short");
    s.write("L", "shared/size.txt", "longer text");
    s.write("R", "right.txt", "r");
    s.write("L", "shared/two.txt", "2", 1700000000);
    s.write("R", "shared/two.txt", "2", 1700000002);
    s.write("L", "shared/later.txt", "2", 1700000000);
    // write() sets whole seconds, so the time is set once more: 1700000002.5 against 1700000000 is
    // 2.5 s, just over the limit.
    QVERIFY(setModified(s.left + "/shared/later.txt", 1700000002, 500000000));
    s.write("R", "shared/later.txt", "2", 1700000000);
    s.write("L", "shared/empty.txt", "");
    s.write("R", "shared/empty.txt", "");
    s.write("L", "mixed", "a file");
    s.write("R", "mixed/inner.txt", "in a folder");

    const FolderCompare::Result result = s.compare(contents);
    // Both sides must have been read in full, or a missing row could come from a folder that was
    // not listed.
    QVERIFY(result.left.complete() && result.right.complete());
    const std::optional<Row> row = rowAt(result, path);
    // An empty status means that the path must have no row at all, so there is nothing more to
    // compare.
    if (status.isEmpty()) {
        QVERIFY2(!row, qPrintable(path));
        return;
    }
    QVERIFY2(row, qPrintable(path));
    QCOMPARE(FolderCompare::rawValue(row->status), status);
    QCOMPARE(row->note, note);
}

void TestFolderCompare::closeDatesWithDifferentBytesNeedASide()
{
    Sides s;
    s.write("L", "same-size.txt", "aaaa");
    s.write("R", "same-size.txt", "bbbb");
    // Contents are read, because size and date are equal on both sides and would call the files
    // the same.
    const std::optional<Row> row = rowAt(s.compare(true), "same-size.txt");
    QVERIFY(row);
    QCOMPARE(row->status, Status::different);
    // Both files carry the same date, so neither side is newer and displayNote() asks for a choice
    // instead of proposing one.
    QVERIFY(!row->newerSide());
    QCOMPARE(row->displayNote(), QStringLiteral("Choose which side to keep"));
}

void TestFolderCompare::rowKinds_data()
{
    QTest::addColumn<bool>("leftIsDir");
    QTest::addColumn<bool>("rightIsDir");
    QTest::addColumn<qint64>("leftSeconds");
    QTest::addColumn<qint64>("rightSeconds");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<int>("newer"); // 1 left, 0 right, -1 none
    // A folder on either side makes the row a folder row, and no side is newer then.
    QTest::newRow("file and folder") << false << true << qint64(0) << qint64(0) << true << -1;
    QTest::newRow("two files, left 10 s newer") << false << false << qint64(10) << qint64(0) << false << 1;
    QTest::newRow("two files, right 3 s newer") << false << false << qint64(0) << qint64(3) << false << 0;
    // The same limit as in the comparison: 10 s and 3 s are over two seconds and name a newer
    // side, exactly 2 s does not.
    QTest::newRow("exactly 2 s apart") << false << false << qint64(2) << qint64(0) << false << -1;
}

void TestFolderCompare::rowKinds()
{
    QFETCH(bool, leftIsDir);
    QFETCH(bool, rightIsDir);
    QFETCH(qint64, leftSeconds);
    QFETCH(qint64, rightSeconds);
    QFETCH(bool, isDir);
    QFETCH(int, newer);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
    // The row is filled by hand, without files, so isDir() and newerSide() are tested apart from
    // the comparison.
    Row row;
    row.path = "item";
    row.status = Status::different;
    // Two files get the same size, 10, so that only the dates can make one side newer.
    row.left = FolderCompare::Entry{leftIsDir, false, leftIsDir ? 0 : 10, base.addSecs(leftSeconds), {}, {}};
    row.right = FolderCompare::Entry{rightIsDir, false, rightIsDir ? 0 : 10, base.addSecs(rightSeconds), {}, {}};
    QCOMPARE(row.isDir(), isDir);
    // Cast to int, the left side is 1 and the right side 0, so -1 is free to stand for no newer
    // side.
    QCOMPARE(row.newerSide().has_value() ? int(*row.newerSide()) : -1, newer);
}

void TestFolderCompare::foldersOnBothSidesGiveNoRow()
{
    Sides s;
    // A folder that is empty on both sides has neither a row of its own nor rows below it.
    QVERIFY(QDir().mkpath(s.left + "/empty") && QDir().mkpath(s.right + "/empty"));
    s.write("L", "docs/a.txt", "a");
    s.write("R", "docs/a.txt", "a");
    QCOMPARE(pathsOf(s.compare(false)), QStringList({"docs/a.txt"}));
    // A folder against itself: one same row per file, none for folders.
    s.write("L", "docs/b/c.txt", "c");
    // Both sides are the same paths here, so each file is compared with itself, bytes included.
    const FolderCompare::Result self = FolderCompare::compare(s.left, s.left, true, false);
    QCOMPARE(pathsOf(self), QStringList({"docs/a.txt", "docs/b/c.txt"}));
    for (const Row &row : self.rows)
        QCOMPARE(row.status, Status::same);
}

void TestFolderCompare::treeOrder()
{
    Sides s;
    // The files are written out of order, so the expected order cannot come from the order of
    // creation.
    for (const char *path : {"file10.txt", "file2.txt", "B/x.txt", "a/z.txt", "a b.txt", "a/y.txt"})
        s.write("L", path, "1");
    // Names as the file views sort them (digits by value, case aside), a folder's items right
    // after it.
    QCOMPARE(pathsOf(s.compare(false)), QStringList({"a", "a b.txt", "B", "file2.txt", "file10.txt"}));
    // With one file on the right, a and B exist on both sides. Their own rows vanish and the files
    // in them get rows instead.
    s.write("R", "a/y.txt", "1");
    s.write("R", "B/x.txt", "1");
    // a/z.txt comes before "a b.txt", although a space sorts before a slash in plain text. The
    // order therefore goes level by level and not by the whole path.
    QCOMPARE(pathsOf(s.compare(false)),
             QStringList({"a/y.txt", "a/z.txt", "a b.txt", "B/x.txt", "file2.txt", "file10.txt"}));
}

void TestFolderCompare::linksCompareAsLinks()
{
    Sides s;
    // The link's target lies outside both sides, so any trace of it in the result can only come
    // from following the link.
    QTemporaryDir outside;
    writeFile(outside.filePath("secret/inner.txt"), "outside");
    s.write("L", "target.txt", "t");
    s.write("R", "target.txt", "t");
    // Links are compared by the place they name. Both say target.txt here, while moved-link names
    // a different place on each side.
    QVERIFY(::symlink("target.txt", FileNames::toKernel(s.left + "/same-link").constData()) == 0);
    QVERIFY(::symlink("target.txt", FileNames::toKernel(s.right + "/same-link").constData()) == 0);
    QVERIFY(::symlink("target.txt", FileNames::toKernel(s.left + "/moved-link").constData()) == 0);
    QVERIFY(::symlink("elsewhere.txt", FileNames::toKernel(s.right + "/moved-link").constData()) == 0);
    // Followed, this link would give the same "t" as the file on the right. The note has to come
    // from the kinds, not from the bytes.
    QVERIFY(::symlink("target.txt", FileNames::toKernel(s.left + "/link-or-file").constData()) == 0);
    s.write("R", "link-or-file", "t");
    // A link to a folder outside is an item, never walked into.
    QVERIFY(::symlink(FileNames::toKernel(outside.filePath("secret")).constData(),
                      FileNames::toKernel(s.left + "/secret").constData()) == 0);
    // The right side has a real folder where the left has a link, with a file of the same name as
    // the one behind the link.
    QVERIFY(QDir().mkpath(s.right + "/secret"));
    s.write("R", "secret/inner.txt", "inside");

    const FolderCompare::Result result = s.compare(true);
    QCOMPARE(rowAt(result, "same-link")->status, Status::same);
    QCOMPARE(rowAt(result, "moved-link")->note, QStringLiteral("Links point to different places"));
    QCOMPARE(rowAt(result, "link-or-file")->note, QStringLiteral("A link on one side, a file on the other"));
    const std::optional<Row> secret = rowAt(result, "secret");
    // The link's target is a folder, yet the entry must not say so: isLink is set and isDir is
    // not.
    QVERIFY(secret && secret->left && secret->left->isLink && !secret->left->isDir);
    QCOMPARE(secret->status, Status::different);
    // The folder's contents on the right are its own rows; nothing of the link's target shows.
    QCOMPARE(rowAt(result, "secret/inner.txt")->status, Status::rightOnly);
}

void TestFolderCompare::packagesAreOneItem()
{
    Sides s;
    s.write("L", "Tool.app/Contents/a", "12345");
    s.write("L", "Tool.app/Contents/b", "678");
    s.write("R", "Tool.app/Contents/a", "abcde");
    s.write("R", "Tool.app/Contents/b", "fgh");
    // Creating files in a folder moves its date, so the packages get equal dates only after their
    // contents are written.
    QVERIFY(setModified(s.left + "/Tool.app", 1700000000) && setModified(s.right + "/Tool.app", 1700000000));
    const FolderCompare::Result bytes = s.compare(true);
    QCOMPARE(pathsOf(bytes), QStringList({"Tool.app"}));
    // A package has the size of the files in it: 5 + 3 bytes.
    QCOMPARE(bytes.rows[0].left->size, 8);
    // Although it is a folder on disk, the row does not count as one, and nothing inside it is
    // listed.
    QVERIFY(!bytes.rows[0].isDir());
    // Sizes and dates agree, but a package is not read as one run of bytes. It is then reported as
    // unread, not as matching.
    QCOMPARE(bytes.rows[0].note, QStringLiteral("Could not read file contents"));
    QCOMPARE(s.compare(false).rows[0].status, Status::same); // without contents, dates decide
}

void TestFolderCompare::hiddenItems()
{
    Sides s;
    s.write("L", ".env", "x");
    s.write("L", "visible.txt", "x");
    // .env is left out altogether when hidden items are off: it has no row and no note.
    QCOMPARE(pathsOf(s.compare(false)), QStringList({"visible.txt"}));
    QCOMPARE(pathsOf(s.compare(false, true)), QStringList({".env", "visible.txt"}));
}

void TestFolderCompare::unreadableFolderMakesTheSideIncomplete()
{
    // The super-user reads whatever the mode says, so the folder would be listed and the test
    // could not fail as intended.
    if (!modesBind())
        QSKIP("file modes do not bind the super-user");
    Sides s;
    s.write("L", "sub/a.txt", "a");
    s.write("R", "sub/a.txt", "a changed");
    // b.txt exists only on the left, beside a.txt, which the right side also has but cannot show.
    s.write("L", "sub/b.txt", "b");
    s.write("L", "ok.txt", "ok");
    s.write("R", "ok.txt", "ok");
    QVERIFY(setMode(s.right + "/sub", 0));
    const FolderCompare::Result result = s.compare(false);
    // The mode goes back before the first check, because a failing QVERIFY returns at once and the
    // temporary folder could not be cleared.
    QVERIFY(setMode(s.right + "/sub", 0755));
    QVERIFY(result.left.complete());
    QVERIFY(!result.right.complete());
    // The path is given relative to the side's root, like the paths of the rows.
    QCOMPARE(result.right.unreadable, QStringList({"sub"}));
    QCOMPARE(result.right.unreadableCount, 1);
    // What could not be read is marked, not taken for missing without a word.
    const std::optional<Row> a = rowAt(result, "sub/a.txt");
    QVERIFY(a);
    // a.txt does exist on the right. A bare "left only" would be untrue, so the note says why
    // nothing was found.
    QCOMPARE(a->note, QStringLiteral("The right folder couldn't be read here"));
    QCOMPARE(rowAt(result, "ok.txt")->status, Status::same);

    // A root that cannot be read lists nothing, and says so.
    const FolderCompare::Result missing = FolderCompare::compare(s.left, s.dir.filePath("nowhere"), false, false);
    // `listed` tells a root that could not be opened from one that is merely empty.
    QVERIFY(!missing.right.listed);
    QVERIFY(!missing.right.complete());
}

void TestFolderCompare::unreadableFileHasNoContents()
{
    if (!modesBind())
        QSKIP("file modes do not bind the super-user");
    Sides s;
    s.write("L", "locked.txt", "same");
    s.write("R", "locked.txt", "same");
    QVERIFY(setMode(s.left + "/locked.txt", 0));
    const FolderCompare::Result result = s.compare(true);
    // This has to run while the file is still locked; the next line makes it readable for the
    // digest further down.
    QVERIFY(!FolderCompare::contentHash(s.left + "/locked.txt"));
    QVERIFY(setMode(s.left + "/locked.txt", 0644));
    QCOMPARE(rowAt(result, "locked.txt")->note, QStringLiteral("Could not read file contents"));
    const std::optional<QString> digest = FolderCompare::contentHash(s.left + "/locked.txt");
    // 64 characters are 256 bits in hexadecimal. Checking the value here also rules out that the
    // next comparison passes on two empty optionals.
    QVERIFY(digest && digest->size() == 64);
    QCOMPARE(digest, FolderCompare::contentHash(s.right + "/locked.txt"));
    QVERIFY(!FolderCompare::contentHash(s.left)); // a folder has none
}

// Pairs of equal size read byte for byte, across the pieces they are read in: a difference
// anywhere is found, and what cannot be read is never the same.
void TestFolderCompare::contentsOfEqualSizes_data()
{
    QTest::addColumn<QByteArray>("left");
    // The cast on each value is needed: QTest wants exactly the column's type, and a plain -1
    // would be an int.
    QTest::addColumn<qsizetype>("changeAt"); // the right side's byte that differs; -1 none
    QTest::addColumn<QString>("how");        // "file", "pipe", "locked"
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("note");
    // 17 bytes over 3 MiB, so reading in pieces ends with one that is not full. The buffer may
    // start uninitialised because the loop sets every byte.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The term i / 4096 makes neighbouring blocks differ: byte 0 is 0 and byte 4096 is 1. Without
    // it the pattern would repeat every 256 bytes, and comparing the wrong blocks could go
    // unnoticed.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131 + i / 4096) & 0xff);
    QTest::newRow("equal, several pieces") << big << qsizetype(-1) << "file" << "same" << "Contents match";
    QTest::newRow("differ in the last byte") << big << big.size() - 1 << "file" << "different" << "Contents differ";
    QTest::newRow("differ in the last piece") << big << big.size() - 5000 << "file" << "different" << "Contents differ";
    QTest::newRow("differ in the first byte") << big << qsizetype(0) << "file" << "different" << "Contents differ";
    // Offset 262144 is the first byte after 256 KiB, where a comparison that loses a byte between
    // two reads would miss it.
    QTest::newRow("differ at a piece's edge") << big << qsizetype(256 * 1024) << "file" << "different" << "Contents differ";
    QTest::newRow("equal size, other contents") << QByteArray("abcdefgh") << qsizetype(3) << "file" << "different"
                                                << "Contents differ";
    QTest::newRow("one byte, equal") << QByteArray("a") << qsizetype(-1) << "file" << "same" << "Contents match";
    // Opening a pipe for reading normally waits for a writer, and there is none, so a comparison
    // that simply opened it would hang.
    QTest::newRow("a pipe on both sides") << QByteArray() << qsizetype(-1) << "pipe" << "different"
                                          << "Could not read file contents";
    // The bytes are equal on both sides, so "different" can come only from the failed read.
    QTest::newRow("unreadable file") << big << qsizetype(-1) << "locked" << "different" << "Could not read file contents";
}

void TestFolderCompare::contentsOfEqualSizes()
{
    QFETCH(QByteArray, left);
    QFETCH(qsizetype, changeAt);
    QFETCH(QString, how);
    QFETCH(QString, status);
    QFETCH(QString, note);
    if (how == u"locked" && !modesBind())
        QSKIP("file modes do not bind the super-user");
    Sides s;
    if (how == u"pipe") {
        // There are no neighbours in this case; the last loop then finds only the pipe's own row.
        QCOMPARE(::mkfifo(FileNames::toKernel(s.left + "/item").constData(), 0644), 0);
        QCOMPARE(::mkfifo(FileNames::toKernel(s.right + "/item").constData(), 0644), 0);
    } else {
        QByteArray right = left;
        // XOR with a value that is not zero always changes the byte: "d" (0x64) becomes ">"
        // (0x3e). The size stays equal, so only reading can tell.
        if (changeAt >= 0)
            right[changeAt] = char(right.at(changeAt) ^ 0x5a);
        s.write("L", "item", left);
        s.write("R", "item", right);
        // Equal files beside it are read by other threads at the same time.
        for (int i = 0; i < 20; ++i) {
            // left() returns the whole array when it is shorter than asked, so small cases get
            // small neighbours. The big ones give sizes from 1000 to 1019 bytes.
            s.write("L", QStringLiteral("other-%1").arg(i), left.left(1000 + i));
            s.write("R", QStringLiteral("other-%1").arg(i), left.left(1000 + i));
        }
        // The mode is not put back: removing a file needs rights on its folder, not on the file.
        if (how == u"locked")
            QVERIFY(setMode(s.right + "/item", 0));
    }
    const FolderCompare::Result result = s.compare(true);
    const std::optional<Row> row = rowAt(result, "item");
    QVERIFY(row);
    QCOMPARE(FolderCompare::rawValue(row->status), status);
    QCOMPARE(row->note, note);
    // An item that differs or cannot be read must not spoil the result of the files read beside
    // it.
    for (const Row &other : result.rows) {
        if (other.path != u"item")
            QCOMPARE(other.note, QStringLiteral("Contents match"));
    }
}

void TestFolderCompare::rootListsWithoutLeadingSlash()
{
    // The root of the file system: relative paths without a leading "/", and the entry cap
    // reported as an incomplete side.
    const FolderCompare::Listing listing = FolderCompare::listTree("/", false, 40);
    // A capped listing still counts as listed, but not as complete, so items beyond the cap are
    // not taken for missing.
    QVERIFY(listing.side.listed);
    QVERIFY(!listing.entries.isEmpty());
    QVERIFY(listing.side.capped);
    QVERIFY(!listing.side.complete());
    // Cutting the root off a path goes wrong easily for "/", where the root already ends in the
    // separator. A slash left over, or a key cut to nothing, shows here.
    for (auto it = listing.entries.cbegin(); it != listing.entries.cend(); ++it)
        QVERIFY2(!it.key().startsWith('/') && !it.key().isEmpty(), qPrintable(it.key()));
    // The third argument, 40, is the limit. The test counts on the file system holding more
    // entries than that.
    QVERIFY(listing.entries.size() <= 40);
}

QTEST_GUILESS_MAIN(TestFolderCompare)
#include "tst_foldercompare.moc"
