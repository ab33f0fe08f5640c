/*
 * Checks what a drop on the Trash does, from the choice of items to the move and its undo, on real
 * files. Before any test runs, XDG_DATA_HOME is pointed at a temporary folder, so the home trash
 * used here is the test's own. The data rows hold short names that DropFixture turns into paths
 * once its folder exists. planTrashDrop is tested for its choice alone; trashDroppedPaths is then
 * judged by the engine's undo stack and generation, the counted sounds and the output of
 * trash-list. The last test sends a drop through a BrowserState that shows the Trash.
 */
#include "BrowserTestSupport.h"

#include "browser/TrashDrop.h"
#include "fileops/FileOps.h"
#include "fileops/FileOpsUndo.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixture below the home folder (so its items share the home trash's volume): `root`,
// holding a.txt, b.txt, c.txt, dir/inner.txt and a dangling link "dangling".
struct DropFixture
{
    // QTemporaryDir replaces the six X's to get a unique name and removes the folder together with
    // the fixture.
    QTemporaryDir root{QDir::homePath() + QStringLiteral("/velto-drop-XXXXXX")};
    // A fresh engine for each fixture, so its undo stack holds only what the test at hand did.
    FileOps engine;
    int beeps = 0;
    int sounds = 0;

    DropFixture()
    {
        // The folder "dir" is there only as the parent of inner.txt.
        for (const char *name : {"a.txt", "b.txt", "c.txt", "dir/inner.txt"})
            writeFile(path(QString::fromLatin1(name)), "x");
        // The target comes first, the link second. "nowhere" is never created, so a check that
        // follows links would call this item missing.
        QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling")));
    }
    // A name of the fixture; "~" the home folder, "/" the root, "trash:" + name an item in
    // the home trash, "viaTrashLink:" and "viaFilesLink:" + name that item reached through
    // the links "to-trash" (to the home trash) and "to-files" (to its files folder) in the
    // fixture, "rel:" + name the name as a relative path.
    QString path(const QString &name) const
    {
        // Each number passed to mid() is the length of the prefix before it: "viaTrashLink:y"
        // loses 13 characters and becomes to-trash/files/y below the root. A new prefix needs its
        // own length here, and a look at the loop in dropTrashesAsOneUndoStep() that trashes
        // prefixed names beforehand.
        if (name.startsWith(QLatin1String("rel:")))
            return name.mid(4);
        if (name.startsWith(QLatin1String("viaTrashLink:")))
            return root.filePath(QStringLiteral("to-trash/files/") + name.mid(13));
        if (name.startsWith(QLatin1String("viaFilesLink:")))
            return root.filePath(QStringLiteral("to-files/") + name.mid(13));
        if (name == QLatin1String("~"))
            return Paths::homeFolder();
        if (name == QLatin1String("/"))
            return name;
        if (name.startsWith(QLatin1String("trash:")))
            return Trash::homeTrash() + QStringLiteral("/files/") + name.mid(6);
        // The name is joined as it is, so "dir/../a.txt" keeps its dot components for the code
        // under test to resolve.
        return root.filePath(name);
    }
    // Keeps order and duplicates, since plan() compares whole lists in order.
    QStringList paths(const QStringList &names) const
    {
        QStringList list;
        for (const QString &name : names)
            list.append(path(name));
        return list;
    }
    // What trash-list shows of this fixture (other tests may trash on other volumes meanwhile).
    QStringList listedInTrash() const
    {
        // The listing is matched by the path an item was trashed from, so being inside the
        // fixture's root picks out this test's items.
        QStringList mine;
        for (const QString &path : trashList())
            if (isPathInside(path, root.path()))
                mine.append(path);
        return mine;
    }
    // The first callback counts beeps, the second the sound of a successful trashing. Both capture
    // this, so the fixture must outlive the operation they are given to.
    TrashDropSounds countingSounds()
    {
        return {[this] { ++beeps; }, [this] { ++sounds; }};
    }
};

} // namespace

class TestTrashDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void plan_data();
    void plan();
    void dropTrashesAsOneUndoStep_data();
    void dropTrashesAsOneUndoStep();
    void dropOnTrashFolderListingTrashes();

private:
    // Also below the home folder, so that the trash and the fixtures are on one volume.
    QTemporaryDir m_dataHome{QDir::homePath() + QStringLiteral("/velto-data-XXXXXX")};
    QByteArray m_oldDataHome;
};

void TestTrashDrop::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    // The home trash, and what trash-list reads, in a folder of this test's own.
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    // Qt Test runs no test function when initTestCase() fails, so a home trash that is still the
    // user's own stops everything here.
    QCOMPARE(Trash::homeTrash(), m_dataHome.path() + QStringLiteral("/Trash"));
}

void TestTrashDrop::cleanupTestCase()
{
    qputenv("XDG_DATA_HOME", m_oldDataHome);
}

// Rows hold fixture names and not paths, because the temporary folder has no name yet when they
// are made. Missing items belong in neither result list; "refused" is for things that exist but
// must not be trashed.
void TestTrashDrop::plan_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("volumeRoots");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("refused");

    const QStringList none;
    QTest::newRow("files in drop order") << QStringList{"b.txt", "a.txt"} << none << QStringList{"b.txt", "a.txt"} << none;
    // The inner file comes first in the drop, so the folder has to win whatever the order.
    QTest::newRow("a folder with an item inside it: the folder only")
        << QStringList{"dir/inner.txt", "dir"} << none << QStringList{"dir"} << none;
    // "dir/../a.txt" resolves to a.txt, which is already in the list, and "./b.txt" must come out
    // as the plain path of b.txt.
    QTest::newRow("one item twice, once with dot components")
        << QStringList{"a.txt", "dir/../a.txt", "./b.txt"} << none << QStringList{"a.txt", "b.txt"} << none;
    QTest::newRow("missing items skipped") << QStringList{"gone.txt", "c.txt"} << none << QStringList{"c.txt"} << none;
    QTest::newRow("a dangling link is there") << QStringList{"dangling"} << none << QStringList{"dangling"} << none;
    QTest::newRow("nothing there") << QStringList{"gone.txt", "gone/too"} << none << none << none;
    QTest::newRow("the home folder") << QStringList{"~"} << none << none << QStringList{"~"};
    // Items inside another dropped item are folded into it before anything is refused. Otherwise
    // a.txt would be trashed on its own beside the refused home folder.
    QTest::newRow("the home folder with an item in it: the home folder only")
        << QStringList{"a.txt", "~"} << none << none << QStringList{"~"};
    QTest::newRow("the root") << QStringList{"/"} << none << none << QStringList{"/"};
    // Refusing one item does not stop the others.
    QTest::newRow("a volume root beside a file")
        << QStringList{"dir", "a.txt"} << QStringList{"dir"} << QStringList{"a.txt"} << QStringList{"dir"};
    // A relative path must not be resolved against the current folder, even though a.txt exists in
    // the fixture.
    QTest::newRow("relative paths ignored") << QStringList{"rel:a.txt", "c.txt"} << none << QStringList{"c.txt"} << none;
}

void TestTrashDrop::plan()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, volumeRoots);
    QFETCH(QStringList, items);
    QFETCH(QStringList, refused);
    DropFixture f;
    const QStringList given = f.paths(dropped);
    const QStringList roots = f.paths(volumeRoots);
    // The test for volume roots is passed in, so a plain folder can play one without anything
    // being mounted.
    const TrashDropPlan plan = planTrashDrop(given, Paths::homeFolder(),
                                             [&](const QString &path) { return roots.contains(path); });
    QCOMPARE(plan.items, f.paths(items));
    QCOMPARE(plan.refused, f.paths(refused));
}

void TestTrashDrop::dropTrashesAsOneUndoStep_data()
{
    // "trashed" is what must leave its place. Where it is empty, the test takes the branch for
    // drops that move nothing, and "beeps" tells a refusal (1) from nothing to do (0).
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("trashed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("beeps");

    QTest::newRow("one file") << QStringList{"a.txt"} << QStringList{"a.txt"} << "Move to Trash" << 0;
    QTest::newRow("three files") << QStringList{"a.txt", "b.txt", "c.txt"} << QStringList{"a.txt", "b.txt", "c.txt"}
                                 << "Move 3 Items to Trash" << 0;
    // The label counts what is left after folding: folder and inner file are one item, so it has
    // no number.
    QTest::newRow("a folder and a file inside it")
        << QStringList{"dir", "dir/inner.txt"} << QStringList{"dir"} << "Move to Trash" << 0;
    // Two of the three dropped names exist, hence "2 Items".
    QTest::newRow("a missing item beside two files")
        << QStringList{"gone.txt", "a.txt", "b.txt"} << QStringList{"a.txt", "b.txt"} << "Move 2 Items to Trash" << 0;
    QTest::newRow("only missing items: views reload") << QStringList{"gone.txt"} << QStringList{} << "" << 0;
    QTest::newRow("an item already in the Trash: views reload") << QStringList{"trash:x"} << QStringList{} << "" << 0;
    // Through a link the item was trashed again, and its first record pointed at nothing.
    QTest::newRow("an item in the Trash through a link to the Trash")
        << QStringList{"viaTrashLink:y"} << QStringList{} << "" << 0;
    QTest::newRow("an item in the Trash through a link to its files")
        << QStringList{"viaFilesLink:z"} << QStringList{} << "" << 0;
    // The bytes 0xff and 0xe9 are not valid UTF-8 here, so this row fails if the name is converted
    // carelessly on its way through the link.
    QTest::newRow("a name that is not UTF-8, in the Trash through a link")
        << QStringList{"viaFilesLink:" + FileNames::fromKernel("n\xff\xe9")} << QStringList{} << "" << 0;
    // Both symbols lie outside the basic plane: four bytes each in UTF-8 and a surrogate pair in a
    // QString.
    QTest::newRow("an astral name, in the Trash through a link")
        << QStringList{"viaTrashLink:" + QString::fromUtf8("\xf0\x9f\x92\x80 \xf0\x9f\x93\x81")} << QStringList{} << "" << 0;
    QTest::newRow("the home folder: a beep") << QStringList{"~"} << QStringList{} << "" << 1;
}

void TestTrashDrop::dropTrashesAsOneUndoStep()
{
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, trashed);
    QFETCH(QString, label);
    QFETCH(int, beeps);
    // The listing comes from trash-list, so without it the results could not be checked.
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-cli is not installed");
    DropFixture f;
    // The trash may not have been used yet, and both links need a real target.
    QVERIFY(QDir().mkpath(Trash::homeTrash() + QStringLiteral("/files")));
    QVERIFY(QFile::link(Trash::homeTrash(), f.path(QStringLiteral("to-trash"))));
    QVERIFY(QFile::link(Trash::homeTrash() + QStringLiteral("/files"), f.path(QStringLiteral("to-files"))));
    // Items named after "trash:" and the links go to the Trash first.
    QStringList inTrash;
    // Takes the part after the colon as a file name: "viaFilesLink:z" creates z in the fixture,
    // trashes it and expects it as "trash:z". Plain names have no colon and are left where they
    // are. The trash is shared by all rows, so the prefixed rows use names that differ from each
    // other.
    for (const QString &name : dropped) {
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        if (colon < 0 || name.startsWith(QLatin1String("rel:")))
            continue;
        const QString item = name.mid(colon + 1);
        QVERIFY(writeExact(f.path(item), "x"));
        // Goes through the static apply() and not f.engine, whose undo stack must still be empty
        // when the drop starts.
        QVERIFY(!FileOps::apply(FileOp::trash(f.path(item))).error);
        inTrash.append(f.path(QStringLiteral("trash:") + item));
        // Makes sure the item was filed under its own name; the link paths in the row would
        // otherwise lead to something else.
        QCOMPARE(Trash::recordedOriginal(inTrash.last()), f.path(item));
    }
    // Taken after the preparation above, so that later differences come from the drop alone.
    const QStringList before = f.listedInTrash();
    const qint64 generation = f.engine.generation();

    // The work goes on after the call returns; QTRY_VERIFY keeps the event loop running until the
    // future is finished.
    QFuture<TrashDropResult> result = trashDroppedPaths(f.paths(dropped), f.engine, f.countingSounds());
    QTRY_VERIFY(result.isFinished());
    QCOMPARE(f.beeps, beeps);

    if (trashed.isEmpty()) {
        QVERIFY(f.engine.undoStack().isEmpty());
        QCOMPARE(f.listedInTrash(), before);
        QCOMPARE(f.sounds, 0);
        QCOMPARE(result.result().kind,
                 beeps ? TrashDropResult::Kind::refused : TrashDropResult::Kind::nothingThere);
        // A drop that finds nothing to trash raises the generation by one, which makes views
        // reload and lose stale items. A refusal leaves it alone.
        QCOMPARE(f.engine.generation(), beeps ? generation : generation + 1);
        // What was in the Trash is still there, its record pointing at it.
        for (const QString &item : std::as_const(inTrash)) {
            QVERIFY2(existsOnDisk(item), qPrintable(item));
            QVERIFY2(!Trash::recordedOriginal(item).isEmpty(), qPrintable(item));
        }
        return;
    }
    QCOMPARE(result.result().kind, TrashDropResult::Kind::started);
    QCOMPARE(f.sounds, 1);
    // One step however many items were dropped, so a single undo brings all of them back.
    QCOMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().first().label, label);
    const QStringList listed = f.listedInTrash();
    for (const QString &path : f.paths(trashed)) {
        QVERIFY2(!existsOnDisk(path), qPrintable(path));
        QVERIFY2(listed.contains(path), qPrintable(path));
    }
    // Compares the number too, so that an extra entry in the Trash does not go unnoticed.
    QCOMPARE(listed.size(), before.size() + trashed.size());
    // Items inside a trashed folder went with it, not on their own.
    QVERIFY(!listed.contains(f.path(QStringLiteral("dir/inner.txt"))));

    f.engine.undo();
    // Waits for both conditions, so that the checks below cannot run while files are still being
    // put back.
    QTRY_VERIFY(f.engine.undoStack().isEmpty() && !f.engine.isUndoing());
    QCOMPARE(f.engine.lastError(), QString());
    for (const QString &path : f.paths(trashed))
        QVERIFY2(existsOnDisk(path), qPrintable(path));
    // The same listing as before means that the records went away along with the restored items.
    QCOMPARE(f.listedInTrash(), before);
}

void TestTrashDrop::dropOnTrashFolderListingTrashes()
{
    // A pane that shows the Trash takes a drop as a trash with its record, not a bare move.
    DropFixture f;
    PaneFixture pane;
    BrowserServices services = pane.services(false);
    // The pane gets the fixture's engine and a counting beep, so the test can see what the drop
    // did. Both have to be in place before the BrowserState is built from these services.
    services.fileOps = &f.engine;
    auto offs = std::make_shared<PaneHandOffs>();
    offs->beep = [&f] { ++f.beeps; };
    services.handOffs = offs;
    const QString trashFiles = Trash::homeTrash() + QStringLiteral("/files");
    // Created here as well, since the test before this one may have been skipped.
    QVERIFY(QDir().mkpath(trashFiles));
    BrowserState state(trashFiles, services);
    state.drop(f.paths({"a.txt", "b.txt"}), trashFiles, false);
    // The drop runs in the background; its undo step shows that it is done.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().first().label, QStringLiteral("Move 2 Items to Trash"));
    QVERIFY(!existsOnDisk(f.path(QStringLiteral("a.txt"))));
    // The step's path is where the item lies in the Trash. A bare move into the folder would leave
    // no record there to lead back to a.txt.
    QCOMPARE(Trash::recordedOriginal(f.engine.undoStack().first().steps.first().path), f.path(QStringLiteral("a.txt")));

    // Dropping the home folder there moves nothing.
    state.drop({Paths::homeFolder()}, trashFiles, false);
    // Waiting for the beep first gives the next check its meaning: the drop has been dealt with,
    // and the undo stack still holds only the earlier step.
    QTRY_COMPARE(f.beeps, 1);
    QCOMPARE(f.engine.undoStack().size(), 1);
    QVERIFY(existsOnDisk(Paths::homeFolder()));
}

QTEST_GUILESS_MAIN(TestTrashDrop)
#include "tst_trashdrop.moc"
