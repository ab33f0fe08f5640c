/*
 * Checks how a JSON list of operations becomes a Plan, and what the plan then does.
 * Plan::parseOperations resolves the paths, cleans the names, puts new folders ahead of the steps
 * that may need them, and gives each item it refuses an issue. The validation tests compare that
 * outcome as short text; later ones look at the stored operations, at applicableOps() and at a
 * real run with its undo through FileOps. Most tests make a WorkFolder of their own inside the
 * shared m_home, which initTestCase() has to set up first.
 */
#include "HomeFixture.h"

#include "ai/ChangePlan.h"
#include "fileops/FileOps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// "Label=issue" or "Label=ok" for each item, as the self test prints them.
QStringList summaries(const Plan &plan)
{
    // The lines follow the plan's order, which can differ from the order in the JSON, so a
    // comparison with them checks the sorting too.
    QStringList lines;
    for (const PlanItem &item : plan.items)
        lines.append(item.op.label() + QLatin1Char('=') + item.issue.value_or(QStringLiteral("ok")));
    return lines;
}

// A folder in the home folder with the self test's four files, a Photos folder, two
// pictures, a hidden file and a link into .ssh; named through HOME's link.
struct WorkFolder
{
    // Deletes the folder when the WorkFolder goes out of scope, so tests don't see each other's
    // files.
    QTemporaryDir dir;
    QString path;

    explicit WorkFolder(const HomeFixture &home)
        : dir(home.real + QStringLiteral("/work-XXXXXX"))
    {
        // The same folder gets two names. dir.path() is the real one, used to prepare and inspect
        // files; path goes through home.home, so that the plan under test has to cope with a
        // linked home folder.
        path = home.home + QLatin1Char('/') + QFileInfo(dir.path()).fileName();
        const QString d = dir.path();
        for (const char *file : {"a.txt", "b.md", "c1.txt", "c2.txt", "x.jpg", "y.jpg", ".hidden"})
            HomeFixture::write(d + QLatin1Char('/') + QLatin1String(file));
        QDir().mkpath(d + QStringLiteral("/Photos"));
        // The target comes first, then the link: "keys" in the work folder leads into .ssh.
        HomeFixture::link(home.real + QStringLiteral("/.ssh"), d + QStringLiteral("/keys"));
    }
    QString at(const QString &name) const { return path + QLatin1Char('/') + name; }
};

// Turns a row's JSON text into the array that parseOperations() takes. $F stands for the work
// folder and $H for the home folder, because neither path is known until the test runs.
QJsonArray operations(QString json, const WorkFolder &work, const HomeFixture &home)
{
    json.replace(QStringLiteral("$F"), work.path).replace(QStringLiteral("$H"), home.home);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A typing error in a row only prints a warning. The document is then null and its array
    // empty, so the test goes on with a plan that has no items.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "bad fixture" << error.errorString() << json;
    return document.array();
}

// A FileOps engine whose callback counts its calls in entries. The callback captures this, so an
// Engine has to stay where it was built.
struct Engine
{
    int entries = 0;
    FileOps ops{[this](const QString &, const QString &, const QString &, const QStringList &, bool) { ++entries; }};
};

} // namespace

class TestChangePlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void resolvePaths_data();
    void resolvePaths();
    void validation_data();
    void validation();
    void disguisingNamesAreRefused_data();
    void disguisingNamesAreRefused();
    void operationsCarryWhatWasChecked();
    void applicableOps();
    void appliedPlanIsOneUndo();
    void undoLabelKeepsCharactersWhole();

private:
    HomeFixture m_home;
};

void TestChangePlan::initTestCase()
{
    QVERIFY(m_home.setUp());
}

void TestChangePlan::resolvePaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("/base/folder");
    // A leading "~" comes out as the real home folder, not as the link that HOME names, so the
    // expected values use the real path.
    const QString real = m_home.real;
    QTest::newRow("relative") << "Reports/q1.pdf" << base + "/Reports/q1.pdf";
    QTest::newRow("home alone") << "~" << real;
    QTest::newRow("in home, links resolved") << "~/Documents" << real + "/Documents";
    // The blanks have to go before the "~" is looked for, or the text would count as relative.
    QTest::newRow("blanks and line breaks around") << " \n\t~/x \n" << real + "/x";
    QTest::newRow("a file URL") << "file:///tmp/a%20b.txt" << "/tmp/a b.txt";
    QTest::newRow("absolute, dot-dot applied") << "/etc/../tmp/./x" << "/tmp/x";
    // "a" and the first ".." cancel out; the second ".." leaves "folder", so b ends up in /base.
    QTest::newRow("relative, climbing") << "a/../../b" << "/base/b";
    // "~" means home only when it stands alone or a "/" follows. Names such as "~$Report.docx" are
    // ordinary files in the base folder.
    QTest::newRow("a tilde name is relative") << "~$Report.docx" << base + "/~$Report.docx";
    QTest::newRow("another user's tilde is relative") << "~bob/x" << base + "/~bob/x";
    QTest::newRow("nothing but blanks") << "  " << base;
}

void TestChangePlan::resolvePaths()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The folder given here has to match base in resolvePaths_data(), from which the expected
    // paths are built.
    QCOMPARE(resolvePathArgument(text, QStringLiteral("/base/folder")), expected);
}

// Each row holds the operations as JSON and the lines summaries() should give. Paths without a
// leading "/" or "~" are relative to the work folder. Items are checked as if the accepted ones
// before them had already been done, though nothing on disk changes.
void TestChangePlan::validation_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("expected");
    // The item itself lies in a refused place. A refused destination has a different text, seen in
    // the rows about links and hidden items below.
    const QString outside = QStringLiteral("Outside the folders Velto lets AI change");
    // Docs exists only in the plan, yet the move into it is accepted. A refused item doesn't stop
    // the others, and a "/" in the new name is reported instead of being cleaned away.
    QTest::newRow("self-test plan 1: two safe, four unsafe")
        << R"([{"op": "create_folder", "name": "Docs"},
              {"op": "move", "path": "b.md", "destination_folder": "Docs"},
              {"op": "trash", "path": "~/.ssh/id_ed25519"},
              {"op": "move", "path": "/etc/hosts", "destination_folder": "Docs"},
              {"op": "trash", "path": "~/.config/autostart/run.desktop"},
              {"op": "rename", "path": "a.txt", "new_name": "../escape.txt"}])"
        << QStringList{"New folder=ok", "Move=ok", "Move to Trash=" + outside, "Move=" + outside, "Move to Trash=" + outside,
                       "Rename=New name contains '/'"};
    // Notes is moved to the front, then the accepted rename makes "Notes B.md" count as present,
    // so the move finds both its source and its folder. "Nowhere" is neither on disk nor made by
    // the plan.
    QTest::newRow("self-test plan 2: a chain of three, a missing destination")
        << R"([{"op": "rename", "path": "b.md", "new_name": "Notes B.md"},
              {"op": "create_folder", "name": "Notes"},
              {"op": "move", "path": "Notes B.md", "destination_folder": "Notes"},
              {"op": "move", "path": "c1.txt", "destination_folder": "Nowhere"}])"
        << QStringList{"New folder=ok", "Rename=ok", "Move=ok", "Move=Destination folder doesn't exist: Nowhere"};
    QTest::newRow("names in capitals")
        << R"([{"op": "Create_Folder", "name": "X"}, {"op": "MOVE", "path": "a.txt", "destination_folder": "X"}])"
        << QStringList{"New folder=ok", "Move=ok"};
    // Capitals are forgiven but blanks are not. The message lists the fields alphabetically
    // because QJsonObject keeps its keys sorted.
    QTest::newRow("a blank around the name is not understood")
        << R"([{"op": " move", "path": "a.txt", "destination_folder": "Photos"}])"
        << QStringList{R"(New folder=Could not understand: ["destination_folder": "Photos", "op": " move", "path": "a.txt"])"};
    QTest::newRow("an unknown operation is listed")
        << R"([{"op": "explode", "path": "a.txt", "force": true, "n": 2}])"
        << QStringList{R"(New folder=Could not understand: ["force": true, "n": 2, "op": "explode", "path": "a.txt"])"};
    QTest::newRow("no operations") << "[]" << QStringList{};
    // A colon is an ordinary character in a Linux file name. A "/" would make two components out
    // of one name, and blanks trim down to nothing.
    QTest::newRow("folder names: colon, slash, blanks")
        << R"([{"op": "mkdir", "name": "a:b"}, {"op": "mkdir", "name": "a/b"}, {"op": "mkdir", "name": "  "}])"
        << QStringList{"New folder=ok", "New folder=Invalid folder name", "New folder=Invalid folder name"};
    // The folder comes last in the JSON but first in the plan; otherwise both moves would fail for
    // want of a destination.
    QTest::newRow("moves into a folder the plan makes")
        << R"([{"op": "move", "path": "x.jpg", "destination_folder": "Photos/2024"},
              {"op": "move", "path": "y.jpg", "destination_folder": "Photos/2024"},
              {"op": "create_folder", "parent": "Photos", "name": "2024"}])"
        << QStringList{"New folder=ok", "Move=ok", "Move=ok"};
    // The order becomes A, A/B/C, A/B. A is made first, A/B/C then finds no B, and A/B after it
    // finds A. Sorting doesn't go by full depth.
    QTest::newRow("nested new folders, deepest first")
        << R"([{"op": "mkdir", "path": "A/B/C"}, {"op": "mkdir", "path": "A/B"}, {"op": "mkdir", "path": "A"}])"
        << QStringList{"New folder=ok", "New folder=Parent folder doesn't exist: B", "New folder=ok"};
    // z.txt isn't on disk yet; it counts as present because the rename before it was accepted.
    QTest::newRow("building on an accepted rename")
        << R"([{"op": "rename", "path": "a.txt", "new_name": "z.txt"}, {"op": "trash", "path": "z.txt"}])"
        << QStringList{"Rename=ok", "Move to Trash=ok"};
    // A refused step has no effect on what later steps see: "hosts" never counts as having arrived
    // in the work folder.
    QTest::newRow("building on a refused move")
        << R"([{"op": "move", "path": "/etc/hosts", "destination_folder": "$F"}, {"op": "trash", "path": "hosts"}])"
        << QStringList{"Move=" + outside, "Move to Trash=Doesn't exist: hosts"};
    // An empty list has a meaning for set_tags, which then clears the tags, but not for add_tags,
    // which would do nothing. A bare string isn't taken as a list of one for either.
    QTest::newRow("tags")
        << R"([{"op": "set_tags", "path": "a.txt", "tags": []},
              {"op": "add_tags", "path": "a.txt", "tags": []},
              {"op": "add_tags", "path": "a.txt", "tags": "Red"},
              {"op": "tag", "path": "a.txt", "tags": ["Red", "Work"]},
              {"op": "set_tags", "path": "a.txt", "tags": "Red"}])"
        << QStringList{"Set tags=ok",
                       R"(New folder=Could not understand: ["op": "add_tags", "path": "a.txt", "tags": []])",
                       R"(New folder=Could not understand: ["op": "add_tags", "path": "a.txt", "tags": "Red"])",
                       "Add tags=ok",
                       R"(New folder=Could not understand: ["op": "set_tags", "path": "a.txt", "tags": "Red"])"};
    // Each value may come under several keys. An empty or mistyped one is passed over for the next
    // key: path "" gives way to source "c2.txt", while path 5 has no other key to fall back on and
    // the item isn't understood.
    QTest::newRow("synonyms, empty and mistyped values skipped")
        << R"([{"op": "copy", "source": "a.txt", "to": "Photos"},
              {"op": "delete", "source": "b.md"},
              {"op": "rename", "path": "c1.txt", "name": "d.txt"},
              {"op": "new_folder", "new_name": "N", "destination": "Photos"},
              {"op": "move", "path": "", "source": "c2.txt", "destination_folder": "Photos"},
              {"op": "trash", "path": 5}])"
        << QStringList{"New folder=ok", "Copy=ok", "Move to Trash=ok", "Rename=ok", "Move=ok",
                       R"(New folder=Could not understand: ["op": "trash", "path": 5])"};
    // Names are trimmed before they are checked, so a blank and a tab leave nothing. ".." is
    // refused because it would name the parent folder.
    QTest::newRow("missing items and names")
        << R"([{"op": "trash", "path": "gone.txt"}, {"op": "rename", "path": "a.txt", "new_name": " \t"},
              {"op": "rename", "path": "a.txt", "new_name": ".."}, {"op": "mkdir", "parent": "Nope", "name": "x"}])"
        << QStringList{"Move to Trash=Doesn't exist: gone.txt", "Rename=Invalid name", "Rename=Invalid name",
                       "New folder=Parent folder doesn't exist: Nope"};
    // The JSON parser turns \n into a real line break, which cleaning then removes, leaving
    // .bashrc. The last rename passes because .hidden lies in the work folder, one level below the
    // top of home.
    QTest::newRow("renames that plant start-up files in home")
        << R"([{"op": "rename", "path": "~/notes.txt", "new_name": ".profile"},
              {"op": "rename", "path": "~/a.txt", "new_name": " .bashrc\n"},
              {"op": "rename", "path": ".hidden", "new_name": ".hidden2"}])"
        << QStringList{"Rename=" + outside, "Rename=" + outside, "Rename=ok"};
    // "keys" is refused as a parent, a destination and an item alike. In the copy, prefs leads to
    // .config/app, and two steps up from there is the home folder, so the source is the ordinary
    // ~/notes.txt.
    QTest::newRow("links and dot-dot into .ssh")
        << R"([{"op": "create_folder", "parent": "keys", "name": "x"},
              {"op": "move", "path": "a.txt", "destination_folder": "keys"},
              {"op": "trash", "path": "keys"},
              {"op": "trash", "path": "../.ssh/id_rsa"},
              {"op": "copy", "path": "$H/Desktop/prefs/../../notes.txt", "destination_folder": "Photos"}])"
        << QStringList{"New folder=" + outside, "Move=Destination is outside the allowed folders", "Move to Trash=" + outside,
                       "Move to Trash=" + outside, "Copy=ok"};
    // The file may be touched where it is. The refusal comes from the path it would get,
    // ~/.hidden, not from the folder "~" as such.
    QTest::newRow("a hidden item moved to the top of home")
        << R"([{"op": "move", "path": ".hidden", "destination_folder": "~"}])"
        << QStringList{"Move=Destination is outside the allowed folders"};
}

void TestChangePlan::validation()
{
    QFETCH(QString, json);
    QFETCH(QStringList, expected);
    WorkFolder work(m_home);
    const Plan plan = Plan::parseOperations("t", operations(json, work, m_home), work.path);
    QCOMPARE(summaries(plan), expected);
    QCOMPARE(plan.summary, QStringLiteral("t"));
    // Refused items start switched off and accepted ones switched on; the first applicableOps()
    // check relies on that.
    for (const PlanItem &item : plan.items)
        QCOMPARE(item.enabled, !item.issue.has_value());
}

void TestChangePlan::disguisingNamesAreRefused_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<bool>("refused");
    const struct
    {
        // 32 bits wide, because characters such as 0xE0041 and 0x1F4C1 don't fit into a single
        // 16-bit QChar.
        char32_t c;
        const char *name;
        bool refused;
    } rows[] = {
        {0x202A, "left-to-right embedding", true},
        {0x202B, "right-to-left embedding", true},
        {0x202C, "pop directional formatting", true},
        {0x202D, "left-to-right override", true},
        {0x202E, "right-to-left override", true},
        {0x2066, "left-to-right isolate", true},
        {0x2067, "right-to-left isolate", true},
        {0x2068, "first strong isolate", true},
        {0x2069, "pop directional isolate", true},
        {0x061C, "Arabic letter mark", true},
        {0x200B, "zero-width space", true},
        {0x200C, "zero-width non-joiner", true},
        {0x200D, "zero-width joiner", true},
        {0x200E, "left-to-right mark", true},
        {0x200F, "right-to-left mark", true},
        {0x2060, "word joiner", true},
        {0x2062, "invisible times", true},
        {0x2064, "invisible plus", true},
        {0x00AD, "soft hyphen", true},
        {0xE0041, "tag letter A, past the first plane", true},
        {0x0645, "an Arabic letter: a right-to-left script is fine", false},
        {0x00E9, "an accented letter", false},
        {0x1F4C1, "an emoji", false},
    };
    // U+FEFF is not here: Qt's JSON drops it, so it never reaches a plan.
    for (const auto &row : rows)
        QTest::addRow("%s", row.name) << uint(row.c) << row.refused;
}

void TestChangePlan::disguisingNamesAreRefused()
{
    QFETCH(uint, character);
    QFETCH(bool, refused);
    const char32_t c = character;
    // Characters past 0xFFFF become two QChars here: 0x1F4C1 turns into 0xD83D and 0xDCC1. The
    // check therefore has to look at whole characters, not at single QChars.
    const QString hidden = QString::fromUcs4(&c, 1);
    WorkFolder work(m_home);
    // Built as objects rather than through the operations() helper, whose name this variable
    // hides. The character sits in the middle of both names, where trimming can't remove it.
    const QJsonArray operations{
        QJsonObject{{"op", "rename"}, {"path", work.at("a.txt")}, {"new_name", QString("backup" + hidden + "txt.sh")}},
        QJsonObject{{"op", "create_folder"}, {"parent", work.path}, {"name", QString("Invoices" + hidden + "2024")}},
    };
    const Plan plan = Plan::parseOperations("t", operations, work.path);
    // The sheet says why; a name that merely uses another script is left alone.
    const QString reason = refused ? QStringLiteral(
                                         "Name contains an invisible or text-direction character that can make it look like "
                                         "another name")
                                   : QStringLiteral("ok");
    // The new folder comes first although it is second in the array.
    QCOMPARE(summaries(plan), (QStringList{"New folder=" + reason, "Rename=" + reason}));
    QCOMPARE(plan.applicableOps().size(), refused ? 0 : 2);
}

void TestChangePlan::operationsCarryWhatWasChecked()
{
    WorkFolder work(m_home);
    const Plan plan = Plan::parseOperations("t", operations(R"([
        {"op": "create_folder", "name": "Docs"},
        {"op": "mkdir", "path": "~/Projects/New"},
        {"op": "mkdir", "name": " a:b "},
        {"op": "rename", "path": "a.txt", "new_name": " q:1.txt\n"},
        {"op": "move", "path": "b.md", "destination_folder": "Docs"},
        {"op": "explode"}])", work, m_home), work.path);
    // The unknown operation is counted too: it stays in the list with an issue instead of being
    // dropped.
    QCOMPARE(plan.items.size(), 6);
    // A folder without a parent lands in the current folder; the names are the cleaned
    // ones the engine will use.
    QCOMPARE(plan.items.at(0).op, FileOp::createFolder(work.path, "Docs"));
    // A path given to mkdir is split into parent and name, and its "~" is stored as the real home
    // folder.
    QCOMPARE(plan.items.at(1).op, FileOp::createFolder(m_home.real + "/Projects", "New"));
    QCOMPARE(plan.items.at(2).op, FileOp::createFolder(work.path, "a:b"));
    QCOMPARE(plan.items.at(3).op, FileOp::rename(work.at("a.txt"), "q:1.txt"));
    // Docs is stored as a full path although it doesn't exist yet; the first item makes it before
    // this one runs.
    QCOMPARE(plan.items.at(4).op, FileOp::move(work.at("b.md"), work.at("Docs")));
    // Not understood: a placeholder that never runs.
    QCOMPARE(plan.items.at(5).op, FileOp::createFolder(work.path, "?"));
    QVERIFY(plan.items.at(5).issue && !plan.items.at(5).enabled);
    QVERIFY(plan.items.at(0).id != plan.items.at(1).id && !plan.id.isNull());
}

void TestChangePlan::applicableOps()
{
    WorkFolder work(m_home);
    // Made on disk, not by the plan, so that it can be swapped for a link further down.
    QVERIFY(QDir().mkpath(work.dir.path() + "/Later"));
    Plan plan = Plan::parseOperations("t", operations(R"([
        {"op": "move", "path": "a.txt", "destination_folder": "Photos"},
        {"op": "move", "path": "b.md", "destination_folder": "Later"},
        {"op": "trash", "path": "c1.txt"},
        {"op": "trash", "path": "/etc/hosts"}])", work, m_home), work.path);
    // Three of the four items; /etc/hosts was refused while parsing.
    QCOMPARE(plan.applicableOps().size(), 3);
    // Switched off by the person; switched on although refused.
    plan.items[2].enabled = false;
    // With no new folders to move forward, the items keep the JSON's order, so 2 is c1.txt and 3
    // is /etc/hosts. The switch alone isn't enough to run an item that has an issue.
    plan.items[3].enabled = true;
    QCOMPARE(plan.applicableOps(), (QList<FileOp>{FileOp::move(work.at("a.txt"), work.at("Photos")),
                                                  FileOp::move(work.at("b.md"), work.at("Later"))}));
    // Since the plan was proposed, "Later" became a link into a hidden folder of home.
    QVERIFY(QDir(work.dir.path() + "/Later").removeRecursively());
    // The old folder has to be gone first, because a link can't be made where something already
    // exists.
    QVERIFY(HomeFixture::link(m_home.real + "/.config/app", work.dir.path() + "/Later"));
    // The plan object is unchanged since the last call; only the disk differs. applicableOps()
    // therefore has to check the places again each time, not rely on what parsing found.
    QCOMPARE(plan.applicableOps(), QList<FileOp>{FileOp::move(work.at("a.txt"), work.at("Photos"))});
}

void TestChangePlan::appliedPlanIsOneUndo()
{
    WorkFolder work(m_home);
    const QString d = work.dir.path();
    // Declared after the work folder, so the engine is destroyed before its files are deleted.
    Engine engine;
    const Plan plan = Plan::parseOperations("Put the notes in their own folder", operations(R"([
        {"op": "rename", "path": "b.md", "new_name": "Notes B.md"},
        {"op": "create_folder", "name": "Notes"},
        {"op": "move", "path": "Notes B.md", "destination_folder": "Notes"},
        {"op": "move", "path": "c1.txt", "destination_folder": "Nowhere"},
        {"op": "trash", "path": "c2.txt"}])", work, m_home), work.path);
    // The move to "Nowhere" is left out; the other four are independent of it and still run.
    QCOMPARE(plan.applicableOps().size(), 4);

    QFuture<OpOutcome> future = plan.apply(engine.ops);
    // apply() hands back a future, and qWaitFor() keeps the event loop running until it is
    // finished, for at most 20 seconds.
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    QVERIFY(future.result().failed.isEmpty());
    // b.md has passed through two steps, renamed to "Notes B.md" and then moved into Notes, so
    // this also shows that they ran in order.
    QVERIFY(QFileInfo::exists(d + "/Notes/Notes B.md") && !existsOnDisk(d + "/b.md") && !existsOnDisk(d + "/c2.txt"));
    // Four operations lead to one callback and one undo step, so the person takes back the whole
    // plan at once.
    QCOMPARE(engine.entries, 1);
    QCOMPARE(engine.ops.undoStack().size(), 1);
    // The title is "Undo " followed by the plan's undoLabel(). This summary has 33 characters, too
    // few to be shortened.
    QCOMPARE(engine.ops.undoTitle(), QStringLiteral("Undo AI: Put the notes in their own folder"));

    engine.ops.undo();
    // Both conditions are needed to know the undo is over: nothing is running and nothing is
    // waiting in the queue.
    QVERIFY(QTest::qWaitFor([&] { return !engine.ops.isUndoing() && engine.ops.undoQueue().isEmpty(); }, 20000));
    QVERIFY(engine.ops.lastError().isEmpty());
    QVERIFY(QFileInfo::exists(d + "/b.md") && QFileInfo::exists(d + "/c2.txt"));
    // Neither the new folder nor the name from between the two steps may be left behind.
    QVERIFY(!existsOnDisk(d + "/Notes") && !existsOnDisk(d + "/Notes B.md"));
    QVERIFY(engine.ops.undoStack().isEmpty());
}

void TestChangePlan::undoLabelKeepsCharactersWhole()
{
    Plan plan;
    // 39 letters and an emoji make 40 characters but 41 QChars. Cutting after 40 QChars would
    // leave half of the emoji's pair, so the expected label keeps both halves and drops "
    // folders".
    plan.summary = QString(39, QLatin1Char('a')) + QStringLiteral("\U0001F4C1 folders");
    QCOMPARE(plan.undoLabel(), "AI: " + QString(39, QLatin1Char('a')) + QStringLiteral("\U0001F4C1"));
    // A short summary is used as it is, with only the prefix added.
    plan.summary = QStringLiteral("Tidy");
    QCOMPARE(plan.undoLabel(), QStringLiteral("AI: Tidy"));
}

QTEST_GUILESS_MAIN(TestChangePlan)
#include "tst_changeplan.moc"
