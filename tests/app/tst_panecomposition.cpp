// The program's composition of a pane's services: every hand-off is set, the stand-ins are
// named, and what `velto` installs is what a pane made from the shared services reads.
#include "app/PaneComposition.h"
#include "browser/BrowserState.h"
#include "browser/RecentFolders.h"
#include "platform/Settings.h"
#include "shell/InstalledParts.h"

#include <QTest>

class TestPaneComposition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyHandOffIsSet();
    void unsetSlotsNamesEachEmptyMember_data();
    void unsetSlotsNamesEachEmptyMember();
    void standInsAreNotProvided();
    void installReachesEveryPane();
};

namespace {

// Empties one member, by name.
void clear(PaneHandOffs &offs, PaneHandOffs::Slot slot)
{
    using Slot = PaneHandOffs::Slot;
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
    for (const PaneHandOffs::Slot slot : PaneHandOffs::allSlots())
        QTest::newRow(qPrintable(PaneHandOffs::slotName(slot))) << int(slot);
}

void TestPaneComposition::unsetSlotsNamesEachEmptyMember()
{
    QFETCH(int, slot);
    PaneHandOffs offs = PaneComposition::handOffs({});
    clear(offs, PaneHandOffs::Slot(slot));
    QCOMPARE(names(offs.unsetSlots()), QStringList{PaneHandOffs::slotName(PaneHandOffs::Slot(slot))});
    QVERIFY(!offs.provides(PaneHandOffs::Slot(slot)));
}

void TestPaneComposition::standInsAreNotProvided()
{
    const PaneHandOffs offs = PaneComposition::handOffs({});
    for (const PaneHandOffs::Slot slot : PaneHandOffs::allSlots())
        QCOMPARE(offs.provides(slot), !offs.standIns.contains(slot));
    // Calling a stand-in is harmless: it answers at once with nothing.
    if (offs.standIns.contains(PaneHandOffs::Slot::makeRemote))
        QVERIFY(!offs.makeRemote(QStringLiteral("example.org"), std::nullopt));
    // The answers given without the AI are the real ones.
    QVERIFY(!offs.standIns.contains(PaneHandOffs::Slot::spaceAnswer));
    QVERIFY(offs.spaceAnswer(QStringLiteral("how much space is left?")).has_value());
    QVERIFY(!offs.spaceAnswer(QStringLiteral("quarterly report")).has_value());
}

void TestPaneComposition::installReachesEveryPane()
{
    PaneComposition::install({});
    for (const CommandFeature part : PaneComposition::installedParts())
        QVERIFY(InstalledParts::has(part));
    // A pane made from the shared services asks the composed hand-offs: a question in the
    // search field is remembered among the recent queries.
    BrowserState pane(QDir::tempPath());
    QVERIFY(pane.handOffs().unsetSlots().isEmpty());
    pane.handOffs().rememberRecentQuery(QStringLiteral("How big is Music?"));
    QCOMPARE(recentQueries(Settings::shared()).value(0), QStringLiteral("How big is Music?"));
}

QTEST_MAIN(TestPaneComposition)
#include "tst_panecomposition.moc"
