// The program's composition of a pane's services: every hand-off is set, the stand-ins are
// named, and what `velto` installs is what a pane made from the shared services reads.
#include "app/PaneComposition.h"
#include "browser/BrowserState.h"
#include "browser/RecentFolders.h"
#include "platform/Settings.h"
#include "core/FileFacts.h"
#include "shell/Features.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestPaneComposition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyHandOffIsSet();
    void unsetSlotsNamesEachEmptyMember_data();
    void unsetSlotsNamesEachEmptyMember();
    void standInsAreNotProvided();
    void installReachesEveryPane();
    void installAsksBeforeAProgramRuns_data();
    void installAsksBeforeAProgramRuns();
};

namespace {

// Empties one member, by name.
void clear(PaneHandOffs &offs, PaneHandOffs::Slot slot)
{
    using Slot = PaneHandOffs::Slot;
    // There is no default branch: a slot missing here leaves the set untouched, and its row in
    // unsetSlotsNamesEachEmptyMember then fails because nothing is reported as unset.
    switch (slot) {
    case Slot::beep: offs.beep = {}; break;
    case Slot::playSound: offs.playSound = {}; break;
    case Slot::enqueueTransfer: offs.enqueueTransfer = {}; break;
    case Slot::askConflict: offs.askConflict = {}; break;
    case Slot::chooseFolder: offs.chooseFolder = {}; break;
    case Slot::extract: offs.extract = {}; break;
    case Slot::compress: offs.compress = {}; break;
    case Slot::convert: offs.convert = {}; break;
    case Slot::combineIntoPDF: offs.combineIntoPDF = {}; break;
    case Slot::searchableText: offs.searchableText = {}; break;
    case Slot::showInFolder: offs.showInFolder = {}; break;
    case Slot::openTerminal: offs.openTerminal = {}; break;
    case Slot::rememberRecentQuery: offs.rememberRecentQuery = {}; break;
    case Slot::spaceAnswer: offs.spaceAnswer = {}; break;
    case Slot::folderCountAnswer: offs.folderCountAnswer = {}; break;
    case Slot::aiConfigured: offs.aiConfigured = {}; break;
    case Slot::makeRemote: offs.makeRemote = {}; break;
    case Slot::recordActivity: offs.recordActivity = {}; break;
    }
}

// Slot names instead of enum values make a failed comparison readable; the order of the slots is
// kept.
QStringList names(const QList<PaneHandOffs::Slot> &slots)
{
    QStringList list;
    for (const PaneHandOffs::Slot slot : slots)
        list.append(PaneHandOffs::slotName(slot));
    return list;
}

} // namespace

void TestPaneComposition::everyHandOffIsSet()
{
    const PaneHandOffs offs = PaneComposition::handOffs({});
    QVERIFY2(offs.unsetSlots().isEmpty(), qPrintable(QStringLiteral("unset: ") + names(offs.unsetSlots()).join(u' ')));
}

void TestPaneComposition::unsetSlotsNamesEachEmptyMember_data()
{
    QTest::addColumn<int>("slot");
    // The rows come from allSlots(), so a new slot gets its own row without a change here. The
    // slot travels as an int and is cast back in the test.
    for (const PaneHandOffs::Slot slot : PaneHandOffs::allSlots())
        QTest::newRow(qPrintable(PaneHandOffs::slotName(slot))) << int(slot);
}

void TestPaneComposition::unsetSlotsNamesEachEmptyMember()
{
    QFETCH(int, slot);
    PaneHandOffs offs = PaneComposition::handOffs({});
    // Each row starts from a freshly composed set, so exactly one member is empty.
    clear(offs, PaneHandOffs::Slot(slot));
    // The whole list is compared, so a slot that isn't named and a second one named by mistake
    // both fail.
    QCOMPARE(names(offs.unsetSlots()), QStringList{PaneHandOffs::slotName(PaneHandOffs::Slot(slot))});
    // provides() has to look at the member itself as well: an empty slot isn't provided even when
    // standIns doesn't list it.
    QVERIFY(!offs.provides(PaneHandOffs::Slot(slot)));
}

void TestPaneComposition::standInsAreNotProvided()
{
    const PaneHandOffs offs = PaneComposition::handOffs({});
    for (const PaneHandOffs::Slot slot : PaneHandOffs::allSlots())
        QCOMPARE(offs.provides(slot), !offs.standIns.contains(slot));
    // ssh folders are browsed: the pane gets a remote folder model.
    QVERIFY(!offs.standIns.contains(PaneHandOffs::Slot::makeRemote));
    // The answers given without the AI are the real ones.
    QVERIFY(!offs.standIns.contains(PaneHandOffs::Slot::spaceAnswer));
    // Both directions count: a question about space gets an answer, while plain search words must
    // give nullopt.
    QVERIFY(offs.spaceAnswer(QStringLiteral("how much space is left?")).has_value());
    QVERIFY(!offs.spaceAnswer(QStringLiteral("quarterly report")).has_value());
}

void TestPaneComposition::installReachesEveryPane()
{
    PaneComposition::install({});
    for (const CommandFeature feature : PaneComposition::features())
        QVERIFY(Features::has(feature));
    // A pane made from the shared services asks the composed hand-offs: a question in the
    // search field is remembered among the recent queries.
    BrowserState pane(QDir::tempPath());
    // The pane was given no hand-offs of its own, so a complete set here can only be the installed
    // one.
    QVERIFY(pane.handOffs().unsetSlots().isEmpty());
    // The newest query stands first. value(0) gives an empty string for an empty list, so a query
    // that wasn't stored fails the comparison instead of reading past the end.
    pane.handOffs().rememberRecentQuery(QStringLiteral("How big is Music?"));
    QCOMPARE(recentQueries(Settings::shared()).value(0), QStringLiteral("How big is Music?"));
}

void TestPaneComposition::installAsksBeforeAProgramRuns_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("runs");
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Run") << "Run" << true;
}

// Before, the question was set only by tests: in the program a program file did nothing.
void TestPaneComposition::installAsksBeforeAProgramRuns()
{
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    PaneComposition::install({});
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script = dir.filePath(QStringLiteral("make note.sh"));
    // The script names its file without a folder, so the marker appears at the expected path only
    // if the working directory is the script's own folder.
    QVERIFY(writeExact(script, "#!/bin/sh\ntouch ran\n"));
    QVERIFY(setMode(script, 0755));

    QString asked;
    // This has to be queued before open(), which doesn't return until the question is answered:
    // the timer fires inside the dialog's own event loop. Without it the test would hang there.
    QTimer::singleShot(0, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(question);
        asked = question->text();
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    });
    BrowserState pane(dir.path());
    pane.open(makeFileItem(script));
    QCOMPARE(asked, QStringLiteral("“make note.sh” is a program. Do you want to run it?"));
    // Neither answer is an error, so declining to run the program leaves no message either.
    QCOMPARE(pane.openError(), std::nullopt);
    // The script runs as a process of its own and may finish after open() returns, hence the wait
    // for its marker.
    if (runs)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000); // started in its own folder
    else
        QVERIFY(!QFile::exists(marker));
}

QTEST_MAIN(TestPaneComposition)
#include "tst_panecomposition.moc"
