/*
 * Turns the raised flags of the main and second pane, a pending plan of the assistant and the file
 * engine's last error into one open dialog at a time. Changes in these sources lead to
 * presentNext(), which either checks that the open sheet still has a reason to be up or, with none
 * open, picks the next one in a fixed order. Sheets and the alert both go through present(), whose
 * finished handler empties the shared current-dialog state, lowers the flag or clears the error,
 * and calls presentNext() again. Waiting requests need no queue: they stay raised until a later
 * pass finds them.
 */
#include "window/BrowserSheets.h"

#include "assistant/PlanReviewSheet.h"
#include "browser/BrowserState.h"
#include "fileops/FileOps.h"
#include "organize/BatchRenameSheet.h"
#include "organize/CompareSheet.h"
#include "organize/DuplicatesView.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "remotebrowser/ServerConnect.h"
#include "remote/SshConfigHosts.h"
#include "shell/Features.h"
#include "shell/WorkspaceStore.h"
#include "widgets/PlainMessageBox.h"
#include "window/ConnectServerSheet.h"
#include "window/GoToFolderSheet.h"
#include "browser/PaneModel.h"
#include "window/SaveWorkspaceSheet.h"

#include <QEvent>
#include <QMessageBox>

BrowserSheets::BrowserSheets(BrowserState &main, PaneModel &panes, QWidget &tab)
    : QObject(&tab)
    , serverHandOffs(ServerHandOffs::shared())
    , sshHosts([] { return sshConfigHosts(); })
    , m_tab(tab)
    , m_main(main)
    , m_panes(panes)
{
    watch(&main);
    connect(&panes, &PaneModel::otherChanged, this, &BrowserSheets::otherChanged);
    connect(&engine(), &FileOps::lastErrorChanged, this, &BrowserSheets::errorChanged);
    // presentNext() does nothing while the tab is hidden, so the tab's Show event is what picks up
    // flags raised in the meantime.
    tab.installEventFilter(this);
    // A flag raised before the connections above were made sends no further signal, so the first
    // pass is made by hand.
    lowerMissingFeatures();
}

BrowserSheets::~BrowserSheets()
{
    // The dialogs are the tab's children; without this, closing one later would call back here.
    if (m_current)
        m_current->disconnect(this);
}

void BrowserSheets::watch(BrowserState *pane)
{
    // These signals tell of a flag going down as well as up; presentNext() reads the flag itself,
    // so the same slot opens a sheet and closes it.
    connect(pane, &BrowserState::showGoToChanged, this, &BrowserSheets::presentNext);
    connect(pane, &BrowserState::showConnectChanged, this, &BrowserSheets::presentNext);
    connect(pane, &BrowserState::showBatchRenameChanged, this, &BrowserSheets::presentNext);
    connect(pane, &BrowserState::showCompareChanged, this, &BrowserSheets::presentNext);
    connect(pane, &BrowserState::showDuplicatesChanged, this, &BrowserSheets::presentNext);
    connect(pane, &BrowserState::showSaveWorkspaceChanged, this, &BrowserSheets::presentNext);
    connect(&pane->agent(), &PaneAgent::pendingPlanChanged, this, &BrowserSheets::presentNext);
    // The palette's flag is connected here but not to presentNext(): the palette is not one of the
    // sheets, it only shares the rule about features that are not installed.
    for (const auto changed : {&BrowserState::showBatchRenameChanged, &BrowserState::showCompareChanged,
                               &BrowserState::showDuplicatesChanged, &BrowserState::showPaletteChanged})
        connect(pane, changed, this, &BrowserSheets::lowerMissingFeatures);
}

void BrowserSheets::lowerMissingFeatures()
{
    // A flag whose feature this program has not installed would wait for a view that never
    // comes, and the window's keys wait while it is up: lower it at once.
    const struct
    {
        Flag flag;
        LowerFlag lower;
        CommandFeature feature;
    } sheets[] = {
        {&BrowserState::showBatchRename, &BrowserState::setShowBatchRename, CommandFeature::batchRenameSheet},
        {&BrowserState::showCompare, &BrowserState::setShowCompare, CommandFeature::compareSheet},
        {&BrowserState::showDuplicates, &BrowserState::setShowDuplicates, CommandFeature::duplicatesSheet},
        {&BrowserState::showPalette, &BrowserState::setShowPalette, CommandFeature::palette},
    };
    for (const auto &sheet : sheets) {
        if (Features::has(sheet.feature))
            continue;
        // The second pane may be null. Only flags that are up are touched, so a pass with nothing
        // to lower leaves both panes alone.
        for (BrowserState *pane : {&m_main, m_panes.other()}) {
            if (pane && (pane->*sheet.flag)())
                (pane->*sheet.lower)(false);
        }
    }
}

void BrowserSheets::otherChanged()
{
    // The second pane that goes is deleted later; a sheet serving it closes with it.
    if (m_watchedOther)
        disconnect(m_watchedOther, nullptr, this, nullptr);
    // The old connections are dropped first, so being told of the same pane twice does not leave
    // each signal connected twice. A pane already deleted reads as null here, and Qt has removed
    // its connections itself.
    m_watchedOther = m_panes.other();
    if (m_watchedOther)
        watch(m_watchedOther);
    lowerMissingFeatures();
    // Works both ways: it closes a sheet whose pane is no longer the second one, and opens one for
    // a flag the new pane already had raised.
    presentNext();
}

FileOps &BrowserSheets::engine() const
{
    // The undo stack, the error and the engine handed to the sheets must all come from this one
    // choice; otherwise present() would watch a stack that the sheets do not change.
    FileOps *ops = m_main.services().fileOps;
    return ops ? *ops : FileOps::shared();
}

QMessageBox *BrowserSheets::alert() const
{
    // The flag, not the type, marks the error alert, so a sheet that happened to be a message box
    // would not be taken for it.
    return m_currentIsAlert ? qobject_cast<QMessageBox *>(m_current.data()) : nullptr;
}

GoToFolderSheet *BrowserSheets::goToFolderSheet() const
{
    // The cast gives null both when nothing is open and when another kind of sheet is, so callers
    // need no second check. The getters below work the same way.
    return qobject_cast<GoToFolderSheet *>(m_current.data());
}

SaveWorkspaceSheet *BrowserSheets::saveWorkspaceSheet() const
{
    return qobject_cast<SaveWorkspaceSheet *>(m_current.data());
}

CompareSheet *BrowserSheets::compareSheet() const
{
    return qobject_cast<CompareSheet *>(m_current.data());
}

DuplicatesView *BrowserSheets::duplicatesView() const
{
    return qobject_cast<DuplicatesView *>(m_current.data());
}

PlanReviewSheet *BrowserSheets::planReviewSheet() const
{
    return qobject_cast<PlanReviewSheet *>(m_current.data());
}

BatchRenameSheet *BrowserSheets::batchRenameSheet() const
{
    return qobject_cast<BatchRenameSheet *>(m_current.data());
}

bool BrowserSheets::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only listens: the event is passed on, so the tab still handles its own showing.
    if (watched == &m_tab && event->type() == QEvent::Show)
        presentNext();
    return QObject::eventFilter(watched, event);
}

void BrowserSheets::errorChanged()
{
    if (engine().lastError().isEmpty()) {
        // Cleared elsewhere (OK in another window): this window's alert goes too.
        if (QMessageBox *box = alert())
            box->done(QMessageBox::Ok);
        return;
    }
    // A new error while the alert is up replaces its text instead of stacking a second alert. If a
    // sheet is up instead, the error waits for the pass made when that sheet closes.
    if (QMessageBox *box = alert()) {
        box->setText(engine().lastError());
        return;
    }
    presentNext();
}

BrowserState *BrowserSheets::raised(Flag flag) const
{
    // With the flag up on both panes, the main pane is served first; the second one's flag stays
    // raised and is found on the next pass.
    BrowserState *main = &m_main;
    if ((main->*flag)())
        return main;
    BrowserState *other = m_panes.other();
    return other && (other->*flag)() ? other : nullptr;
}

void BrowserSheets::presentNext()
{
    if (m_current) {
        // A flag lowered from outside, or the pane gone, closes its sheet.
        if (!m_currentIsAlert) {
            BrowserState *pane = m_currentPane;
            // A pane can still exist and yet have left the window, as the second pane is deleted
            // later, so a live pointer alone is not enough.
            const bool served = pane && (pane == &m_main || pane == m_panes.other());
            // A null flag marks the plan sheet, which stays up as long as the agent holds a plan.
            const bool raisedStill = m_currentFlag ? (pane && (pane->*m_currentFlag)())
                                                   : (pane && pane->agent().pendingPlan());
            // Rejecting ends in the finished handler of present(), which does the cleaning up and
            // looks for the next sheet.
            if (!served || !raisedStill)
                m_current->reject();
        }
        return;
    }
    if (!m_tab.isVisible())
        return;
    // The order of these blocks is the order of priority. Each returns after one sheet, since
    // m_current is then taken.
    if (BrowserState *pane = raised(&BrowserState::showGoTo)) {
        presentSheet(new GoToFolderSheet(*pane, &m_tab), *pane, &BrowserState::showGoTo, &BrowserState::setShowGoTo);
        return;
    }
    if (BrowserState *pane = raised(&BrowserState::showConnect)) {
        Settings &settings = pane->services().settings ? *pane->services().settings : Settings::shared();
        presentSheet(new ConnectServerSheet(*pane, settings, serverHandOffs, sshHosts, &m_tab), *pane,
                     &BrowserState::showConnect, &BrowserState::setShowConnect);
        return;
    }
    if (BrowserState *pane = raised(&BrowserState::showBatchRename)) {
        Settings &settings = pane->services().settings ? *pane->services().settings : Settings::shared();
        presentSheet(new BatchRenameSheet(*pane, engine(), settings, &m_tab), *pane, &BrowserState::showBatchRename,
                     &BrowserState::setShowBatchRename);
        return;
    }
    if (BrowserState *pane = raised(&BrowserState::showSaveWorkspace)) {
        presentSheet(new SaveWorkspaceSheet(WorkspaceStore::shared(), &m_tab), *pane, &BrowserState::showSaveWorkspace,
                     &BrowserState::setShowSaveWorkspace);
        return;
    }
    if (BrowserState *pane = raised(&BrowserState::showCompare)) {
        presentSheet(makeCompareSheet(*pane), *pane, &BrowserState::showCompare, &BrowserState::setShowCompare);
        return;
    }
    if (BrowserState *pane = raised(&BrowserState::showDuplicates)) {
        // A pane that shows something other than a folder has no path to search, so the home
        // folder stands in.
        const QString folder = pane->location().isFolder() ? pane->location().folderPath() : Paths::homeFolder();
        // The sheet can outlive the pane that asked, so the callback holds a guarded pointer and
        // also checks that the hand-off is set.
        QPointer<BrowserState> asked(pane);
        auto reveal = [asked](const QString &path) {
            if (asked && asked->handOffs().showInFolder)
                asked->handOffs().showInFolder({path});
        };
        presentSheet(new DuplicatesView(folder, engine(), reveal, &m_tab), *pane, &BrowserState::showDuplicates,
                     &BrowserState::setShowDuplicates);
        return;
    }
    for (BrowserState *pane : {&m_main, m_panes.other()}) {
        if (!pane || !pane->agent().pendingPlan())
            continue;
        // Closing it resolves the plan (or follows its resolution): nothing to lower.
        presentSheet(new PlanReviewSheet(*pane->agent().pendingPlan(), pane->agent(), &m_tab), *pane, nullptr, nullptr);
        return;
    }
    if (!engine().lastError().isEmpty())
        presentAlert();
}

CompareSheet *BrowserSheets::makeCompareSheet(BrowserState &pane)
{
    // Left: the asking pane's folder; right: the window's other pane, when it shows one.
    BrowserState *main = &m_main;
    // When the main pane asks, the other side is the second pane, or null without one; when the
    // second pane asks, it is the main pane.
    BrowserState *other = &pane == main ? m_panes.other() : main;
    const QString left = pane.location().isFolder() ? pane.location().folderPath() : Paths::homeFolder();
    std::optional<QString> right;
    // Without another pane showing a folder, the right side stays unset rather than repeating the
    // left.
    if (other && other != &pane && other->location().isFolder())
        right = other->location().folderPath();
    QPointer<BrowserState> asked(&pane);
    CompareSheet::Hooks hooks;
    hooks.enqueue = [asked](std::shared_ptr<TransferJob> job) {
        if (asked && asked->handOffs().enqueueTransfer)
            asked->handOffs().enqueueTransfer(std::move(job));
    };
    hooks.beep = [asked] {
        if (asked && asked->handOffs().beep)
            asked->handOffs().beep();
    };
    hooks.reveal = [asked](const QString &path) {
        if (asked && asked->handOffs().showInFolder)
            asked->handOffs().showInFolder({path});
    };
    auto *sheet = new CompareSheet(left, right, {}, &m_tab);
    QPointer<CompareSheet> asking(sheet);
    // The sheet must exist before its hooks, as they point to it. If it is gone when a question
    // comes, the answer is -1, the same as closing the question.
    hooks.ask = compareQuestions ? compareQuestions : [asking](const CompareCopy::Question &question) {
        return asking ? CompareSheet::askWithAlert(question, asking) : -1;
    };
    // The pane's own chooser wins over the dialog. A side named "Left" gives the message "Choose
    // the left folder".
    hooks.chooseFolder = [asked, asking](const QString &side, const std::optional<QString> &start) -> std::optional<QString> {
        const QString message = QStringLiteral("Choose the ") + side.toLower() + QStringLiteral(" folder");
        if (asked && asked->handOffs().chooseFolder)
            return asked->handOffs().chooseFolder(FolderChoice{QStringLiteral("Choose"), message, start, {}});
        return asking ? CompareSheet::chooseWithDialog(message, start, asking) : std::nullopt;
    };
    sheet->setHooks(std::move(hooks));
    return sheet;
}

void BrowserSheets::presentSheet(QDialog *sheet, BrowserState &pane, Flag flag, LowerFlag lower)
{
    // Both are set before the dialog opens, because presentNext() judges an open sheet by them.
    m_currentPane = &pane;
    m_currentFlag = flag;
    QPointer<BrowserState> asked(&pane);
    present(sheet, [asked, lower] {
        if (asked && lower)
            (asked->*lower)(false);
    });
}

void BrowserSheets::present(QDialog *dialog, std::function<void()> closed)
{
    // Taken before open(), so a signal that arrives during opening finds the place occupied and
    // does not start a second dialog.
    m_current = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    const QList<UndoGroup> &stack = engine().undoStack();
    // A copy, as the stack can change while the dialog is up. Ending in group B before and C after
    // counts as a change; still ending in B, or being empty, does not.
    std::optional<UndoGroup> newestBefore = stack.isEmpty() ? std::nullopt : std::optional(stack.last());
    connect(dialog, &QDialog::finished, this,
            [this, dialog, closed = std::move(closed), newestBefore = std::move(newestBefore)] {
        // The dialog is still emitting its own signal here, so it cannot be deleted at once.
        dialog->deleteLater();
        QPointer<BrowserState> served = m_currentPane;
        const bool alert = m_currentIsAlert;
        // Emptied before closed() runs: lowering the flag can call presentNext(), which may
        // already open the next sheet and fill these members anew. That is why the pane and the
        // alert mark are copied first.
        m_current = nullptr;
        m_currentIsAlert = false;
        m_currentPane = nullptr;
        closed();
        const QList<UndoGroup> &stackNow = engine().undoStack();
        if (served && !alert && !stackNow.isEmpty() && (!newestBefore || stackNow.last() != *newestBefore))
            Q_EMIT closedAfterChange(served);
        // Closing the alert or a plan sheet lowers no flag, so the next pass is asked for here. If
        // closed() already opened a sheet, this call only checks it.
        presentNext();
    });
    dialog->open();
}

void BrowserSheets::presentAlert()
{
    auto *box = new PlainMessageBox(QMessageBox::Warning, QStringLiteral("Something went wrong"), engine().lastError(),
                                QMessageBox::Ok, &m_tab);
    box->setWindowFlag(Qt::Dialog);
    box->setInformativeText(QString());
    // Must be set before present(): the alert has no pane, so presentNext() would otherwise take
    // it for a sheet without one and reject it.
    m_currentIsAlert = true;
    // OK, Escape or the window's close button: the error is seen, in every window.
    present(box, [this] { engine().clearLastError(); });
}
