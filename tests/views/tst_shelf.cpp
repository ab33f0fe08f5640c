/*
 * Checks a stored list of paths against real files in a temporary folder, with the settings file
 * kept in the same folder. A test builds its own ShelfFixture, changes a Shelf and compares the
 * items in memory with the text stored under Shelf::key. What a caller adds or removes shows at
 * once, while the dropping of gone items and the total rest on disk answers that arrive later
 * through the event loop. Those later results are awaited with a QTRY macro or settleShelf before
 * they are compared.
 */
#include "TestSupport.h"

#include "platform/Settings.h"
#include "views/Shelf.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Private settings and a folder of files a.txt, b.txt, c.txt and the folder "dir".
struct ShelfFixture
{
    // Declared before settings, whose initializer asks it for a path; in reverse order, the
    // settings object is destroyed before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("Velto.conf")));

    ShelfFixture()
    {
        // Five bytes each, so the totals further down can be reckoned: two files give 10. Nothing
        // else makes the folder "dir"; it comes with inside.txt.
        for (const char *name : {"a.txt", "b.txt", "c.txt", "dir/inside.txt"})
            writeFile(path(QString::fromLatin1(name)), "12345");
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList paths(const QStringList &names) const { return pathsIn(dir, names); }
    QString stored() const { return settings->stringValue(Shelf::key); }
    // Stores the list as JSON text written unlike Velto writes it, so a rewrite shows.
    void storeLoosely(const QStringList &paths)
    {
        // Paths /x/a and /x/b are stored as [ "/x/a" , "/x/b" ]. Nothing is escaped, so a path
        // must hold no quote or backslash, and an empty list would come out as one empty string.
        settings->setString(Shelf::key, QStringLiteral("[ \"") + paths.join(QStringLiteral("\" , \"")) + QStringLiteral("\" ]"));
    }
};

// Waits until every disk answer the shelf asked for has come back.
void settleShelf(Shelf &shelf)
{
    waitForPendingWork();
    QSignalSpy spy(&shelf, &Shelf::settled);
    // wait() returns true when the signal comes within 200 ms, so the loop ends after the first
    // 200 ms of silence.
    while (spy.wait(200)) {
    }
}

} // namespace

class TestShelf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addKeepsOrderAndSkipsRepeats_data();
    void addKeepsOrderAndSkipsRepeats();
    void addingNothingNewWritesNothing();
    void loadKeepsOrderAndDropsGoneItemsWithoutWriting();
    void corruptStoredValue_data();
    void corruptStoredValue();
    void pruneAndRemoveMovedTakeOnlyGoneItems();
    void pruneRightAfterLoadWrites();
    void removeAndClearSave();
    void olderTotalNeverReplacesNewer();
    void totalLeavesFoldersOut();
};

void TestShelf::addKeepsOrderAndSkipsRepeats_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("appended in order") << QStringList{"b.txt"} << QStringList{"a.txt", "c.txt"}
                                       << QStringList{"b.txt", "a.txt", "c.txt"};
    QTest::newRow("already there") << QStringList{"a.txt", "b.txt"} << QStringList{"b.txt", "c.txt"}
                                   << QStringList{"a.txt", "b.txt", "c.txt"};
    // The first two reduce to a.txt, already on the shelf; the third becomes dir/inside.txt, so
    // one item is added.
    QTest::newRow("dot components standardize away")
        << QStringList{"a.txt"} << QStringList{"./a.txt", "dir/../a.txt", "dir/./inside.txt"}
        << QStringList{"a.txt", "dir/inside.txt"};
    QTest::newRow("repeats within one call") << QStringList{} << QStringList{"c.txt", "c.txt", "a.txt", "./c.txt"}
                                             << QStringList{"c.txt", "a.txt"};
    QTest::newRow("a trailing slash") << QStringList{"dir"} << QStringList{"dir/"} << QStringList{"dir"};
}

void TestShelf::addKeepsOrderAndSkipsRepeats()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, then);
    QFETCH(QStringList, items);
    ShelfFixture f;
    Shelf shelf(*f.settings);
    shelf.add(f.paths(first));
    shelf.add(f.paths(then));
    QCOMPARE(shelf.items(), f.paths(items));
    // Read without waiting: add() must have saved by the time it returns.
    QCOMPARE(f.settings->stringList(Shelf::key), f.paths(items));
    settleShelf(shelf);
    QCOMPARE(shelf.items(), f.paths(items));
}

void TestShelf::addingNothingNewWritesNothing()
{
    ShelfFixture f;
    f.storeLoosely(f.paths({"a.txt", "b.txt"}));
    const QString before = f.stored();
    Shelf shelf(*f.settings);
    QSignalSpy changed(&shelf, &Shelf::itemsChanged);
    // Both paths are on the shelf already once "dir/.." is resolved.
    shelf.add({f.path("dir/../b.txt"), f.path("a.txt")});
    shelf.add({});
    QCOMPARE(changed.count(), 0);
    // The loose spacing survives only if nothing rewrote the value.
    QCOMPARE(f.stored(), before);
}

void TestShelf::loadKeepsOrderAndDropsGoneItemsWithoutWriting()
{
    ShelfFixture f;
    f.storeLoosely(f.paths({"c.txt", "gone.txt", "a.txt", "dir"}));
    const QString before = f.stored();
    Shelf shelf(*f.settings);
    QTRY_COMPARE(shelf.items(), f.paths({"c.txt", "a.txt", "dir"}));
    settleShelf(shelf);
    // The shorter list waits for the next change to be written.
    QCOMPARE(f.stored(), before);
    shelf.add({f.path("b.txt")});
    // add() writes the whole current list, so gone.txt leaves the settings here too.
    QCOMPARE(f.settings->stringList(Shelf::key), f.paths({"c.txt", "a.txt", "dir", "b.txt"}));
}

void TestShelf::corruptStoredValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("not JSON") << "a.txt, b.txt" << QStringList{};
    QTest::newRow("an object") << "{\"items\": [\"A\"]}" << QStringList{};
    QTest::newRow("a number") << "42" << QStringList{};
    QTest::newRow("entries of other types skipped") << "[1, null, \"A\", [\"B\"], {}]" << QStringList{"a.txt"};
    // Only "C" is turned into an absolute path below; the bare a.txt stays relative and "~" is not
    // expanded.
    QTest::newRow("relative and empty paths skipped") << "[\"\", \"a.txt\", \"C\", \"~/b.txt\"]" << QStringList{"c.txt"};
}

void TestShelf::corruptStoredValue()
{
    QFETCH(QString, value);
    QFETCH(QStringList, items);
    ShelfFixture f;
    // The quotes are part of the match, so a whole entry is replaced and not a stray capital A
    // elsewhere in the text.
    value.replace(QStringLiteral("\"A\""), QStringLiteral("\"%1\"").arg(f.path("a.txt")));
    value.replace(QStringLiteral("\"C\""), QStringLiteral("\"%1\"").arg(f.path("c.txt")));
    f.settings->setString(Shelf::key, value);
    Shelf shelf(*f.settings);
    settleShelf(shelf);
    QCOMPARE(shelf.items(), f.paths(items));
    QCOMPARE(f.stored(), value);
    // The next change replaces the value with a clean list.
    shelf.add({f.path("b.txt")});
    QCOMPARE(f.settings->stringList(Shelf::key), f.paths(items + QStringList{"b.txt"}));
}

void TestShelf::pruneAndRemoveMovedTakeOnlyGoneItems()
{
    ShelfFixture f;
    Shelf shelf(*f.settings);
    shelf.add(f.paths({"a.txt", "b.txt", "c.txt", "dir"}));
    settleShelf(shelf);

    // b.txt moved away; c.txt's move failed (it is still there).
    QVERIFY(QFile::rename(f.path("b.txt"), f.path("dir/b.txt")));
    // The caller names both files as moved, but the disk decides: c.txt still exists and so keeps
    // its place.
    shelf.removeMoved(f.paths({"b.txt", "c.txt"}));
    QTRY_COMPARE(shelf.items(), f.paths({"a.txt", "c.txt", "dir"}));
    QCOMPARE(f.settings->stringList(Shelf::key), shelf.items());

    QVERIFY(QFile::remove(f.path("a.txt")));
    shelf.pruneMissing();
    QTRY_COMPARE(shelf.items(), f.paths({"c.txt", "dir"}));
    QCOMPARE(f.settings->stringList(Shelf::key), shelf.items());

    // An item put back on the shelf after the question was asked stays.
    QVERIFY(QFile::remove(f.path("c.txt")));
    shelf.pruneMissing();
    writeFile(f.path("c.txt"), "back");
    // Removing and adding again moves c.txt behind dir, which the expected order shows; the answer
    // to the earlier question must not strike this new entry.
    shelf.remove({f.path("c.txt")});
    shelf.add({f.path("c.txt")});
    settleShelf(shelf);
    QCOMPARE(shelf.items(), f.paths({"dir", "c.txt"}));
}

void TestShelf::pruneRightAfterLoadWrites()
{
    // Showing the panel prunes while the load's own pass is still out.
    ShelfFixture f;
    f.storeLoosely(f.paths({"a.txt", "gone.txt", "b.txt"}));
    Shelf shelf(*f.settings);
    // A load alone leaves the stored text as it is, but a prune saves the shorter list, so the
    // overlap of the two must end in a write.
    shelf.pruneMissing();
    settleShelf(shelf);
    QCOMPARE(shelf.items(), f.paths({"a.txt", "b.txt"}));
    QCOMPARE(f.settings->stringList(Shelf::key), shelf.items());
}

void TestShelf::removeAndClearSave()
{
    ShelfFixture f;
    Shelf shelf(*f.settings);
    shelf.add(f.paths({"a.txt", "b.txt", "c.txt"}));
    shelf.remove({f.path("b.txt"), f.path("not-on-shelf")});
    QCOMPARE(shelf.items(), f.paths({"a.txt", "c.txt"}));
    QCOMPARE(f.settings->stringList(Shelf::key), shelf.items());
    shelf.clear();
    QVERIFY(shelf.items().isEmpty());
    // An emptied shelf is stored as an empty array, not by dropping the key.
    QCOMPARE(f.stored(), QStringLiteral("[]"));

    // A second shelf over the same settings reads what the first one left.
    shelf.add(f.paths({"c.txt", "a.txt"}));
    Shelf again(*f.settings);
    // Compared with no turn of the event loop in between: the constructor reads the list itself.
    QCOMPARE(again.items(), f.paths({"c.txt", "a.txt"}));
}

void TestShelf::olderTotalNeverReplacesNewer()
{
    ShelfFixture f;
    // The sum for one item is held back until the sum for two has been stored.
    auto release = std::make_shared<QSemaphore>();
    Shelf::Disk disk;
    // The semaphore is captured as a shared pointer, so it lives as long as a worker may still
    // hold this function.
    disk.total = [release](const QStringList &paths) -> qint64 {
        if (paths.size() == 1) {
            release->acquire();
            return 111;
        }
        return 222;
    };
    Shelf shelf(*f.settings, disk);
    QList<std::optional<qint64>> shown;
    connect(&shelf, &Shelf::totalChanged, this, [&] { shown.append(shelf.total()); });
    shelf.add({f.path("a.txt")});
    shelf.add({f.path("b.txt")});
    // The disk pool has several workers: the newer sum is stored while the older one waits.
    QTRY_COMPARE(shelf.total(), std::optional<qint64>(222));
    release->release();
    settleShelf(shelf);
    QCOMPARE(shelf.total(), std::optional<qint64>(222));
    // The final value cannot reveal a brief 111, so the values seen at each signal are searched as
    // well.
    QVERIFY(!shown.contains(std::optional<qint64>(111)));
}

void TestShelf::totalLeavesFoldersOut()
{
    ShelfFixture f;
    // a.txt and b.txt give 5 + 5; the folder and the missing file add nothing.
    QCOMPARE(Shelf::computeTotal(f.paths({"a.txt", "dir", "b.txt", "gone.txt"})), qint64(10));
    Shelf shelf(*f.settings);
    shelf.add(f.paths({"dir", "c.txt"}));
    QTRY_COMPARE(shelf.total(), std::optional<qint64>(5));
}

// No widgets are used, but disk answers need an event loop, which a QCoreApplication provides.
QTEST_GUILESS_MAIN(TestShelf)
#include "tst_shelf.moc"
