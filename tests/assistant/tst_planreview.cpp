// The plan review's model: sections and their order, the count line, the row texts, the
// switches for items, sections and everything, the run order, and the rows of a big plan.
#include "assistant/PlanReview.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

// Builds small plans of file operations and checks what PlanReview derives from them: sections,
// count line, row texts, switches and run order. Sections hold positions into the plan's items, so
// switching changes the plan while the sections stay valid. The last two tests drive
// PlanReviewModel, which starts empty and fills its rows later, so they wait for its ready signal
// before reading it. Most expected values are one-line strings made by the helpers, which keeps a
// failure readable.
Q_DECLARE_METATYPE(QList<FileOp>)

namespace {

const QString home = QStringLiteral("/home/ada");

// A plan of these operations; the positions in `blocked` carry an issue and start off.
Plan planOf(const QList<FileOp> &ops, const QList<int> &blocked = {})
{
    // The plan and each item get a fresh id, so ids can be compared within one plan but not
    // between two calls with the same operations.
    Plan plan{QUuid::createUuid(), QStringLiteral("Tidy up"), {}};
    for (int i = 0; i < ops.size(); ++i) {
        const bool isBlocked = blocked.contains(i);
        plan.items.append({QUuid::createUuid(), ops[i], !isBlocked,
                           isBlocked ? std::optional<QString>(QStringLiteral("Outside the folders Velto lets AI change"))
                                     : std::nullopt,
                           std::nullopt});
    }
    return plan;
}

// "title: 0,3 | title: 1": the sections as one line.
QString describe(const QList<PlanGroup> &groups)
{
    QStringList parts;
    for (const PlanGroup &group : groups) {
        QStringList indices;
        // The numbers are positions in plan.items, not places within the section, so "Into ~/D1:
        // 1,5" names the second and sixth operation.
        for (const qsizetype i : group.indices)
            indices.append(QString::number(i));
        parts.append(group.title + QStringLiteral(": ") + indices.join(QLatin1Char(',')));
    }
    return parts.join(QStringLiteral(" | "));
}

// The switches in plan order, whatever order the sections show.
QList<bool> switches(const Plan &plan)
{
    QList<bool> list;
    for (const PlanItem &item : plan.items)
        list.append(item.enabled);
    return list;
}

// The operations Apply hands on, in order (the allow-list aside: these paths are not real).
QList<FileOp> switchedOn(const Plan &plan)
{
    QList<FileOp> ops;
    for (const PlanItem &item : plan.items) {
        // Being switched on is not enough: a plan may arrive with a blocked item on, and its issue
        // must still keep the operation out.
        if (item.enabled && !item.issue)
            ops.append(item.op);
    }
    return ops;
}

} // namespace

class TestPlanReview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sections_data();
    void sections();
    void countLine_data();
    void countLine();
    void rowTexts_data();
    void rowTexts();
    void homeShown_data();
    void homeShown();
    void switching_data();
    void switching();
    void runOrderIsTheShownOrder();
    void applyTitle();
    void modelRowsAndSwitches();
    void aBigPlanArrivesFromAWorker();
};

void TestPlanReview::sections_data()
{
    QTest::addColumn<QList<FileOp>>("ops");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no items, no sections") << QList<FileOp>{} << QString();
    // Sections follow the first appearance of their kind, except the Trash, which goes last even
    // though its item is first in the plan.
    QTest::newRow("trash, rename, new folder: trash last")
        << QList<FileOp>{FileOp::trash(home + "/a"), FileOp::rename(home + "/b", "c"),
                         FileOp::createFolder(home, "New")}
        << "Renames: 1 | New folders: 2 | Move to Trash: 0";
    QTest::newRow("move and copy into one folder share a section")
        << QList<FileOp>{FileOp::move(home + "/a", home + "/Docs/Inbox"), FileOp::copy(home + "/b", home + "/Docs/Inbox")}
        << "Into ~/Docs/Inbox: 0,1";
    // The folder's path is part of the title, so two destinations outside and inside home can be
    // told apart at a glance.
    QTest::newRow("a folder outside home keeps its full path; home itself is ~")
        << QList<FileOp>{FileOp::copy(home + "/a", "/Volumes/Backup"), FileOp::move("/tmp/x", home)}
        << "Into /Volumes/Backup: 0 | Into ~: 1";
    // Read in order, the items open ~/D1 at 1, Tags at 2 and ~/D2 at 3. Item 4 joins Tags, item 5
    // goes back to ~/D1, and the Trash item 0 moves to the end. Adding and setting tags share one
    // section.
    QTest::newRow("destinations by first appearance, tags in place")
        << QList<FileOp>{FileOp::trash(home + "/t"), FileOp::move(home + "/a", home + "/D1"),
                         FileOp::addTags(home + "/x", {"Red"}), FileOp::move(home + "/b", home + "/D2"),
                         FileOp::setTags(home + "/y", {}), FileOp::move(home + "/c", home + "/D1")}
        << "Into ~/D1: 1,5 | Tags: 2,4 | Into ~/D2: 3 | Move to Trash: 0";
    // Destinations are compared as path text; a link is not resolved, so two spellings of one
    // place stay apart.
    QTest::newRow("one folder by two paths makes two sections")
        << QList<FileOp>{FileOp::move(home + "/a", home + "/Docs"), FileOp::move(home + "/b", home + "/link-to-Docs")}
        << "Into ~/Docs: 0 | Into ~/link-to-Docs: 1";
    QTest::newRow("a not understood item is a new folder named ?")
        << QList<FileOp>{FileOp::rename(home + "/a", "b"), FileOp::createFolder(home, "?")}
        << "Renames: 0 | New folders: 1";
}

void TestPlanReview::sections()
{
    QFETCH(QList<FileOp>, ops);
    QFETCH(QString, expected);
    const QList<PlanGroup> groups = PlanReview::groups(planOf(ops), home);
    QCOMPARE(describe(groups), expected);
    // Each operation belongs to one section, so the section sizes must add up to the size of the
    // plan.
    qsizetype total = 0;
    for (const PlanGroup &group : groups)
        total += group.indices.size();
    QCOMPARE(total, ops.size());
}

void TestPlanReview::countLine_data()
{
    QTest::addColumn<QList<FileOp>>("ops");
    QTest::addColumn<QList<int>>("blocked");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QList<FileOp>{} << QList<int>{} << QString();
    // The kinds come in a fixed order with the Trash last, not in plan order: the first operation
    // here is a trash, yet the line starts with the moves. Kinds with no items are left out.
    QTest::newRow("two moves, one rename, three trashes")
        << QList<FileOp>{FileOp::trash("/a"), FileOp::move("/b", "/D"), FileOp::rename("/c", "d"), FileOp::trash("/e"),
                         FileOp::move("/f", "/D"), FileOp::trash("/g")}
        << QList<int>{} << QString("2 moves \u00B7 1 rename \u00B7 3 to Trash");
    QTest::newRow("two copies") << QList<FileOp>{FileOp::copy("/a", "/D"), FileOp::copy("/b", "/E")} << QList<int>{}
                                << QString("2 copies");
    // New folders are named before tag changes although the tag item comes first in the plan.
    QTest::newRow("tags and new folders")
        << QList<FileOp>{FileOp::addTags("/a", {"x"}), FileOp::createFolder("/", "A"), FileOp::createFolder("/", "B")}
        << QList<int>{} << QString("2 new folders \u00B7 1 tag change");
    // Positions 1 and 2 are blocked, which leaves one of the two moves and no trash, so the line
    // also falls back to the singular.
    QTest::newRow("blocked items are not counted")
        << QList<FileOp>{FileOp::move("/a", "/D"), FileOp::move("/b", "/D"), FileOp::trash("/c")} << QList<int>{1, 2}
        << QString("1 move");
}

void TestPlanReview::countLine()
{
    QFETCH(QList<FileOp>, ops);
    QFETCH(QList<int>, blocked);
    QFETCH(QString, expected);
    Plan plan = planOf(ops, blocked);
    QCOMPARE(PlanReview::countSummary(plan), expected);
    QCOMPARE(PlanReview::blockedCount(plan), blocked.size());
    // Switches play no part in the line.
    PlanReview::selectNone(plan);
    // With everything off the line must not change: it describes what the plan proposes, not what
    // is chosen.
    QCOMPARE(PlanReview::countSummary(plan), expected);
}

void TestPlanReview::rowTexts_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary"); // "-" when there is none

    // For a new folder the name leads and the parent folder follows, since there is no old name to
    // show.
    QTest::newRow("new folder") << FileOp::createFolder(home + "/Docs", "Invoices") << "Invoices" << "in ~/Docs";
    QTest::newRow("rename") << FileOp::rename(home + "/a.txt", "b.txt") << "a.txt" << "b.txt";
    // Just the last part of the destination is shown, with a slash to mark it as a folder; the
    // section title already gives the full path.
    QTest::newRow("move") << FileOp::move(home + "/a.txt", home + "/Docs/Old") << "a.txt" << "Old/";
    QTest::newRow("copy") << FileOp::copy(home + "/a.txt", "/srv/x") << "a.txt" << "x/";
    QTest::newRow("trash shows the whole path, no arrow") << FileOp::trash(home + "/Old/a.txt") << "~/Old/a.txt" << "-";
    QTest::newRow("tags") << FileOp::addTags(home + "/a", {"Red", "Work"}) << "a" << "Red, Work";
    // An operation that leaves no tags has an empty second text, which is not the same as having
    // none. The "-" used for a missing one keeps the two apart.
    QTest::newRow("no tags: an empty text") << FileOp::setTags(home + "/a", {}) << "a" << "";
    // A name's hidden characters show instead of acting: "backup\u202Etxt.sh" must not read
    // as "backuphs.txt", a line break must not start a second line.
    QTest::newRow("a right-to-left override in a new name")
        << FileOp::rename(home + "/aws-backup.txt", QString("backup") + QChar(0x202E) + "txt.sh") << "aws-backup.txt"
        << "backup[U+202E]txt.sh";
    QTest::newRow("an isolate and a zero-width space in an old name")
        << FileOp::rename(home + "/a" + QChar(0x2067) + "b" + QChar(0x200B) + ".txt", "c.txt") << "a[U+2067]b[U+200B].txt"
        << "c.txt";
    // The line feed turns into its visible symbol, U+240A, so the row stays on one line.
    QTest::newRow("a line break in a new folder") << FileOp::createFolder(home + "/Docs", "two\nlines")
                                                   << QString::fromUtf8("two\u240Alines") << "in ~/Docs";
    // The destination's name is treated like a file's: the left-to-right override U+202D is
    // spelled out before the slash is added.
    QTest::newRow("a disguised destination folder")
        << FileOp::move(home + "/a.txt", home + "/x" + QChar(0x202D) + "y") << "a.txt" << "x[U+202D]y/";
}

void TestPlanReview::rowTexts()
{
    QFETCH(FileOp, op);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    const PlanRowTexts texts = PlanReview::rowTexts(op, home);
    QCOMPARE(texts.primary, primary);
    // The "-" takes the place of a missing text, so a row expecting "" fails if the text is
    // absent, and the other way round.
    QCOMPARE(texts.secondary.value_or("-"), secondary);
}

void TestPlanReview::homeShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    QTest::newRow("home itself") << home << "~";
    QTest::newRow("inside home") << home + "/Docs" << "~/Docs";
    QTest::newRow("deep inside home") << home + "/Docs/2024/Old" << "~/Docs/2024/Old";
    // The path becomes /home/adaa/Docs, which begins with the same characters as home but is
    // another folder. The match has to end at a slash or at the end of the path.
    QTest::newRow("a sibling whose name starts with home's") << home + "a/Docs" << home + "a/Docs";
    QTest::newRow("home's path further down stays") << "/srv/backup" + home + "/Docs" << "/srv/backup" + home + "/Docs";
    QTest::newRow("outside home") << "/srv/x" << "/srv/x";
    // /home/ada/copies/home/ada turns into ~/copies/home/ada: the second occurrence is an ordinary
    // part of the path.
    QTest::newRow("only the leading home goes") << home + "/copies" + home << "~/copies" + home;
}

void TestPlanReview::homeShown()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(PlanReview::homeShown(path, home), shown);
    // The section title and the new folder's row say the same.
    const Plan plan = planOf({FileOp::move(QStringLiteral("/tmp/a.txt"), path)});
    // value(0) gives an empty group when there are no sections, so a missing section fails the
    // comparison instead of reading past the end.
    QCOMPARE(PlanReview::groups(plan, home).value(0).title, QStringLiteral("Into ") + shown);
    QCOMPARE(PlanReview::rowTexts(FileOp::createFolder(path, QStringLiteral("New")), home).secondary.value_or(QString()),
             QStringLiteral("in ") + shown);
}

void TestPlanReview::switching_data()
{
    // Sections: Renames (0, 1 blocked), Into ~/Docs (4), Tags (5 blocked), Move to Trash (2, 3
    // blocked but switched on, as a plan may arrive). Actions: "item N on|off", "section N
    // on|off", "all", "none".
    QTest::addColumn<QStringList>("actions");
    // The expected switches are in plan order, six to a row, while sectionsOn has one entry for
    // each of the four sections in shown order.
    QTest::addColumn<QList<bool>>("expected");
    QTest::addColumn<QList<bool>>("sectionsOn");

    // Renames shows on although its blocked item is off, and Tags shows off because its single
    // item is blocked and off. The Trash is on with both of its items.
    QTest::newRow("as proposed") << QStringList{} << QList<bool>{true, false, true, true, true, false}
                                 << QList<bool>{true, true, false, true};
    QTest::newRow("an item off, its section off with it")
        << QStringList{"item 0 off"} << QList<bool>{false, false, true, true, true, false}
        << QList<bool>{false, true, false, true};
    QTest::newRow("a blocked item cannot be switched on")
        << QStringList{"item 1 on", "item 5 on"} << QList<bool>{true, false, true, true, true, false}
        << QList<bool>{true, true, false, true};
    // Item 2 goes off, but the blocked item 3 was on and is left alone. One item still on is
    // enough for the section to show on.
    QTest::newRow("section off leaves blocked items as they are, so it still shows on")
        << QStringList{"section 3 off"} << QList<bool>{true, false, false, true, true, false}
        << QList<bool>{true, true, false, true};
    QTest::newRow("a section of blocked items only cannot be switched on")
        << QStringList{"section 2 on"} << QList<bool>{true, false, true, true, true, false}
        << QList<bool>{true, true, false, true};
    // Item 3 started on and blocked. None turns it off with the rest, and All skips blocked items,
    // so it ends up off while 0, 2 and 4 come back.
    QTest::newRow("None switches off blocked ones too; All leaves them off")
        << QStringList{"none", "all"} << QList<bool>{true, false, true, false, true, false}
        << QList<bool>{true, true, false, true};
    QTest::newRow("a section switched on again")
        << QStringList{"none", "section 0 on"} << QList<bool>{true, false, false, false, false, false}
        << QList<bool>{true, false, false, false};
}

void TestPlanReview::switching()
{
    QFETCH(QStringList, actions);
    QFETCH(QList<bool>, expected);
    QFETCH(QList<bool>, sectionsOn);
    Plan plan = planOf({FileOp::rename(home + "/a", "A"), FileOp::rename(home + "/b", "B"), FileOp::trash(home + "/c"),
                        FileOp::trash(home + "/d"), FileOp::move(home + "/e", home + "/Docs"),
                        FileOp::addTags(home + "/f", {"Red"})},
                       {1, 3, 5});
    // planOf starts blocked items off, so this one is turned on by hand to give the case of a plan
    // that arrives with a blocked item on.
    plan.items[3].enabled = true;
    const QList<PlanGroup> groups = PlanReview::groups(plan, home);
    // The section numbers in the actions are positions in this list, so its order is fixed here
    // before an action uses it.
    QCOMPARE(describe(groups), QString("Renames: 0,1 | Into ~/Docs: 4 | Tags: 5 | Move to Trash: 2,3"));

    for (const QString &action : actions) {
        const QStringList words = action.split(' ');
        // For "all" and "none" the last word is the action itself, which makes this false; those
        // branches do not read it.
        const bool on = words.last() == QLatin1String("on");
        if (words[0] == QLatin1String("all")) {
            PlanReview::selectAll(plan);
        } else if (words[0] == QLatin1String("none")) {
            PlanReview::selectNone(plan);
        } else if (words[0] == QLatin1String("item")) {
            // The row's checkbox is disabled for a blocked item.
            PlanItem &item = plan.items[words[1].toInt()];
            if (!item.issue)
                item.enabled = on;
        } else {
            PlanReview::setGroup(plan, groups[words[1].toInt()], on);
        }
    }
    QCOMPARE(switches(plan), expected);
    QList<bool> shown;
    // The groups were made before the switching and still fit, as they hold positions and no
    // switch states.
    for (const PlanGroup &group : groups)
        shown.append(PlanReview::groupOn(plan, group));
    QCOMPARE(shown, sectionsOn);
    // Switches never change the sections.
    QCOMPARE(PlanReview::groups(plan, home), groups);
}

void TestPlanReview::runOrderIsTheShownOrder()
{
    // Trashing a folder first would take the file that is moved out of it with it.
    Plan plan = planOf({FileOp::trash(home + "/Old"), FileOp::move(home + "/Old/keep.txt", home + "/Docs"),
                        FileOp::rename(home + "/a", "b"), FileOp::move(home + "/c", home + "/Docs")});
    // An item switched off must still be carried along in the reordered plan, but not among the
    // operations to run.
    plan.items[2].enabled = false;
    // The sections are Into ~/Docs with 1 and 3, Renames with 2 and the Trash with 0, so the items
    // come out as 1, 3, 2, 0.
    const Plan shown = PlanReview::inShownOrder(plan, PlanReview::groups(plan, home));
    QCOMPARE(shown.id, plan.id);
    QCOMPARE(shown.summary, plan.summary);
    // With the rename off, both moves run first and the folder is trashed last, after keep.txt has
    // left it.
    QCOMPARE(switchedOn(shown),
             (QList<FileOp>{FileOp::move(home + "/Old/keep.txt", home + "/Docs"), FileOp::move(home + "/c", home + "/Docs"),
                            FileOp::trash(home + "/Old")}));
    // Reordering keeps the switched off rename, so nothing is lost from the plan.
    QCOMPARE(shown.items.size(), plan.items.size());
}

void TestPlanReview::applyTitle()
{
    QCOMPARE(PlanReview::applyTitle(0, false), QString("Apply 0 Changes"));
    // One is the single count without the plural s; zero takes it as well.
    QCOMPARE(PlanReview::applyTitle(1, false), QString("Apply 1 Change"));
    QCOMPARE(PlanReview::applyTitle(3, false), QString("Apply 3 Changes"));
    // While the changes run the title no longer names the count.
    QCOMPARE(PlanReview::applyTitle(3, true), QString("Applying\u2026"));
}

void TestPlanReview::modelRowsAndSwitches()
{
    const Plan plan = planOf({FileOp::trash(home + "/t"), FileOp::rename(home + "/a", "A"), FileOp::rename(home + "/b", "/B")},
                             {2});
    PlanReviewModel model(plan, home);
    // The tester watches the model's signals from here on and reports a broken model rule as a
    // test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Construction must return without rows. The spy is attached after it and still catches the
    // signal, because the model becomes ready once wait runs the event loop.
    QVERIFY(!model.isReady());
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy ready(&model, &PlanReviewModel::ready);
    QVERIFY(ready.wait());
    QCOMPARE(model.countSummary(), QString("1 rename \u00B7 1 to Trash"));
    QCOMPARE(model.blockedCount(), 1);
    // The blocked rename to /B does not count, which leaves the other rename and the trash.
    QCOMPARE(model.applicableCount(), 2);

    // Renames header, a, b, Trash header, t.
    QCOMPARE(model.rowCount(), 5);
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.index(row).data().toString());
    QCOMPARE(rows, (QStringList{"Renames", "a", "b", "Move to Trash", "~/t"}));
    QCOMPARE(model.index(3).data(PlanReviewModel::GroupIdRole).toString(), QString("9trash"));
    // The header counts all of its items, the blocked one included.
    QCOMPARE(model.index(0).data(PlanReviewModel::ItemCountRole).toLongLong(), 2);
    QCOMPARE(model.index(2).data(PlanReviewModel::IssueRole).toString(), QString("Outside the folders Velto lets AI change"));
    QVERIFY(!(model.flags(model.index(2)) & Qt::ItemIsUserCheckable));
    // A trash has no second text, and the role gives an invalid value for that, not an empty
    // string.
    QVERIFY(!model.index(4).data(PlanReviewModel::SecondaryRole).isValid());
    QCOMPARE(model.index(1).data(PlanReviewModel::VerbRole).toString(), QString("Rename"));

    // Switching the last enabled item off leaves nothing to apply; on again, one.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy switched(&model, &PlanReviewModel::switchesChanged);
    QVERIFY(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    // Item b is blocked and off, so a was the last one on in Renames and the header follows it to
    // unchecked.
    QCOMPARE(model.index(0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Row 3 is a header: setting its check state switches the whole section, here the single trash
    // item.
    QVERIFY(model.setData(model.index(3), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.applicableCount(), 0);
    // The model refuses the blocked row and must stay silent about it, so the four calls to
    // setData end in three signals.
    QVERIFY(!model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(model.index(4), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.applicableCount(), 1);
    QCOMPARE(switched.size(), 3);
    // Each switch announces only data: the header with its items.
    QCOMPARE(changed.size(), 3);
    // The range runs from the header at row 0 to the changed item at row 1 and leaves row 2 out.
    // For the Trash it is rows 3 to 4, whether the header or the item was switched.
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
    QCOMPARE(changed[1][0].toModelIndex().row(), 3);
    QCOMPARE(changed[1][1].toModelIndex().row(), 4);

    model.selectAll();
    QCOMPARE(model.applicableCount(), 2);
    const Plan reviewed = model.reviewedPlan();
    // selectAll skips the blocked item, and the reviewed plan is in shown order: the rename comes
    // before the trash that was first in the plan.
    QCOMPARE(switchedOn(reviewed), (QList<FileOp>{FileOp::rename(home + "/a", "A"), FileOp::trash(home + "/t")}));
}

void TestPlanReview::aBigPlanArrivesFromAWorker()
{
    QList<FileOp> ops;
    for (int i = 0; i < 10000; ++i) {
        const QString item = home + QStringLiteral("/file %1.txt").arg(i);
        // The remainder by 3 picks the kind: 3334 moves, 3333 renames and 3333 trashes. The moves
        // use multiples of 3, which reach all 50 remainders by 50, so each of the 50 folders gets
        // some.
        ops.append(i % 3 == 0   ? FileOp::move(item, home + QStringLiteral("/Folder %1").arg(i % 50))
                   : i % 3 == 1 ? FileOp::rename(item, QStringLiteral("renamed %1.txt").arg(i))
                                : FileOp::trash(item));
    }
    PlanReviewModel model(planOf(ops), home);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy ready(&model, &PlanReviewModel::ready);
    QVERIFY(ready.wait());
    // All rows must come in one insertion; a signal for each row or section would make a view
    // update over and over.
    QCOMPARE(inserted.size(), 1);
    // 50 destination folders, Renames and the Trash.
    QCOMPARE(model.groups().size(), 52);
    QCOMPARE(model.rowCount(), 10000 + 52);
    QCOMPARE(model.groups().last().id, QString("9trash"));
    // The last row belongs to the Trash. 9999 is divisible by 3 and so a move, which makes 9998,
    // with remainder 2, the last file to trash.
    QCOMPARE(model.index(model.rowCount() - 1).data().toString(), QString("~/file 9998.txt"));
    QCOMPARE(model.countSummary(), QString("3334 moves \u00B7 3333 renames \u00B7 3333 to Trash"));
}

// The model tests wait on signals and need an event loop, but no widget or screen is involved.
QTEST_GUILESS_MAIN(TestPlanReview)
#include "tst_planreview.moc"
