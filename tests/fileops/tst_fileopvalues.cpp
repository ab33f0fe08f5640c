/*
 * Checks file operations as plain values, without creating any file: the text and label they show,
 * when two of them are equal and hash alike, which places an outcome lists, and what an error
 * says. The paths are made up and need not exist; the home folder is looked up only to see where ~
 * takes its place. The table-driven tests get one row per call from the function of the same name
 * ending in _data.
 */
#include "fileops/FileOp.h"

#include <QDir>
#include <QSet>
#include <QTest>

// Lets a FileOp be stored in a QVariant, the form in which QTest's table columns are handed
// around.
Q_DECLARE_METATYPE(FileOp)

class TestFileOpValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void describe_data();
    void describe();
    void labels();
    void equalityAndHashAgree_data();
    void equalityAndHashAgree();
    void resultPathsSkipMissingPlaces();
    void errorDescriptionIsTheMessage();

private:
    QString home;
};

void TestFileOpValues::initTestCase()
{
    home = QDir::homePath();
}

void TestFileOpValues::describe_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<QString>("expected");
    const QString h = QDir::homePath();
    QTest::newRow("move inside home shows ~") << FileOp::move(h + "/Desktop/a.txt", h + "/Documents")
                                              << QStringLiteral("a.txt \u2192 ~/Documents");
    QTest::newRow("trash outside home keeps the full path") << FileOp::trash("/srv/data/x.log") << QStringLiteral("/srv/data/x.log");
    QTest::newRow("setTags with no tags ends after the colon") << FileOp::setTags(h + "/a.txt", {}) << QStringLiteral("a.txt: ");
    QTest::newRow("new folder in home") << FileOp::createFolder(h + "/Desktop", "Invoices") << QStringLiteral("~/Desktop/Invoices");
    // The name is shown as given, so two spaces follow the arrow: one from the format, one from
    // the name itself.
    QTest::newRow("rename keeps the uncleaned name") << FileOp::rename("/x/a.txt", " b/c ") << QStringLiteral("a.txt \u2192  b/c ");
    QTest::newRow("addTags joins with comma") << FileOp::addTags("/x/a.txt", {"Red", "Work"}) << QStringLiteral("a.txt: Red, Work");
    QTest::newRow("copy outside home") << FileOp::copy("/x/b.md", "/y") << QStringLiteral("b.md \u2192 /y");
    // With a home of /home/u this path is /home/uie/x.txt; comparing bare prefixes would wrongly
    // shorten it to ~ie/x.txt.
    QTest::newRow("a longer name beginning like home is no home")
        << FileOp::trash(h + "ie/x.txt") << QString(h + "ie/x.txt");
    // Only the start of a path may turn into ~, so /backup/home/u/Documents stays whole.
    QTest::newRow("home text deeper in a path stays")
        << FileOp::move("/x/a.txt", "/backup" + h + "/Documents") << QString("a.txt \u2192 /backup" + h + "/Documents");
    QTest::newRow("the home folder itself") << FileOp::copy("/x/a.txt", h) << QStringLiteral("a.txt \u2192 ~");
}

void TestFileOpValues::describe()
{
    QFETCH(FileOp, op);
    QFETCH(QString, expected);
    QCOMPARE(op.describe(), expected);
}

void TestFileOpValues::labels()
{
    const QList<std::pair<FileOp, QString>> cases = {
        {FileOp::createFolder("/a", "b"), "New folder"}, {FileOp::rename("/a", "b"), "Rename"},
        {FileOp::move("/a", "/b"), "Move"},              {FileOp::copy("/a", "/b"), "Copy"},
        {FileOp::trash("/a"), "Move to Trash"},          {FileOp::setTags("/a", {}), "Set tags"},
        {FileOp::addTags("/a", {}), "Add tags"}};
    for (const auto &[op, label] : cases)
        QCOMPARE(op.label(), label);
}

void TestFileOpValues::equalityAndHashAgree_data()
{
    QTest::addColumn<FileOp>("a");
    QTest::addColumn<FileOp>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("two renames to different names") << FileOp::rename("/x/a", "b") << FileOp::rename("/x/a", "c") << false;
    // Tags compare as a list, so their order counts.
    QTest::newRow("same tags in another order") << FileOp::setTags("/x/a", {"Red", "Work"}) << FileOp::setTags("/x/a", {"Work", "Red"}) << false;
    QTest::newRow("move and copy of the same item") << FileOp::move("/x/a", "/y") << FileOp::copy("/x/a", "/y") << false;
    QTest::newRow("identical trashes") << FileOp::trash("/x/a") << FileOp::trash("/x/a") << true;
    QTest::newRow("identical addTags") << FileOp::addTags("/x/a", {"Red"}) << FileOp::addTags("/x/a", {"Red"}) << true;
}

void TestFileOpValues::equalityAndHashAgree()
{
    QFETCH(FileOp, a);
    QFETCH(FileOp, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Only equal values must share a hash; unequal ones may collide, so nothing is checked for
    // them. Both calls use the same seed, as hashes under different seeds cannot be compared.
    if (equal)
        QCOMPARE(qHash(a, 7), qHash(b, 7));
    // The set relies on equality and hash together: identical trashes collapse to one element,
    // while a move and a copy of the same item stay two.
    QSet<FileOp> set{a, b};
    QCOMPARE(set.size(), equal ? 1 : 2);
}

void TestFileOpValues::resultPathsSkipMissingPlaces()
{
    OpOutcome outcome;
    outcome.done.append({FileOp::trash("/x/a"), std::nullopt});
    // An operation without a known place is left out rather than listed as an empty path.
    QVERIFY(outcome.resultPaths().isEmpty());
    outcome.done.append({FileOp::rename("/x/b", "c"), QStringLiteral("/x/c")});
    // done now holds two entries, yet only the one with a place is listed.
    QCOMPARE(outcome.resultPaths(), QStringList{"/x/c"});
}

void TestFileOpValues::errorDescriptionIsTheMessage()
{
    QCOMPARE(FileOpError{"Empty name"}.description(), QStringLiteral("Empty name"));
}

// No event loop is needed here, so no application object is created.
QTEST_APPLESS_MAIN(TestFileOpValues)
#include "tst_fileopvalues.moc"
