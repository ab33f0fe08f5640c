#pragma once

#include "organize/CompareCopy.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BatchRenameSheet;
class PlanReviewSheet;
class CompareSheet;
class DuplicatesView;
class BrowserState;
class PaneModel;
class FileOps;
class GoToFolderSheet;
class QMessageBox;
class SaveWorkspaceSheet;
struct ServerHandOffs;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, the review of the assistant's plan, and the file-operation
// error alert, each shown while its flag on a pane's state is true and setting it back to
// false when closed. The plan sheet's flag is the chat agent's pending plan: it is up while
// the agent holds one, and closing it means resolving the plan (PlanReviewSheet). A sheet serves the
// pane that asked (the main pane or the second one). The flag of a feature the program has not
// installed (Features), the palette's too, is lowered as soon as it is raised.
//
// One at a time: a sheet whose flag is raised while another sheet or the alert is up waits
// until that one closes, then shows (sheets in the order above, the main pane's before the
// second one's, the alert last). A tab that is not the current one of its window waits until
// it is shown, so a window shows one alert. The alert shows the shared engine's `lastError`:
// every window shows the same error, and OK (or closing it) in any of them clears it, which
// closes it in the others.
//
// Main thread; made by BrowserTab, a child of it.
class BrowserSheets : public QObject
{
    Q_OBJECT

public:
    // `main`: the tab's own pane; `panes`: its second pane; `tab`: the widget the sheets are
    // modal to and shown over.
    BrowserSheets(BrowserState &main, PaneModel &panes, QWidget &tab);
    ~BrowserSheets() override;

    // The sheet or alert shown now; null when none.
    QDialog *current() const { return m_current; }
    QMessageBox *alert() const;
    // The open Go to Folder sheet, if any.
    GoToFolderSheet *goToFolderSheet() const;
    // The Save Workspace sheet while it is shown.
    SaveWorkspaceSheet *saveWorkspaceSheet() const;
    // The Batch Rename sheet while it is shown.
    BatchRenameSheet *batchRenameSheet() const;
    // The Compare and Duplicates sheets while they are shown.
    CompareSheet *compareSheet() const;
    DuplicatesView *duplicatesView() const;
    PlanReviewSheet *planReviewSheet() const;

    // Replaceable for tests: what Connect to Server hands the ssh host or share to, and the
    // ssh hosts it knows (read on a worker).
    std::shared_ptr<ServerHandOffs> serverHandOffs;
    std::function<QStringList()> sshHosts;
    // What the compare sheet asks before it copies (the button chosen, -1 closed); none: an alert.
    std::function<int(const CompareCopy::Question &question)> compareQuestions;

Q_SIGNALS:
    // A sheet serving `pane` closed after a change to files went onto the undo stack while it
    // was up (an applied plan, a batch rename, a compare copy): the tab gives the keyboard to
    // that pane's view, so the Ctrl+Z the sheet's text names undoes the change rather than
    // the typing of the field that had the keyboard before.
    void closedAfterChange(BrowserState *pane);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Flag = bool (BrowserState::*)() const;
    using LowerFlag = void (BrowserState::*)(bool);

    // The menus raise a flag on the focused pane, which may be the second one.
    void watch(BrowserState *pane);
    void otherChanged();
    void lowerMissingFeatures();
    FileOps &engine() const;
    BrowserState *raised(Flag flag) const;
    void presentNext();
    CompareSheet *makeCompareSheet(BrowserState &pane);
    void presentSheet(QDialog *sheet, BrowserState &pane, Flag flag, LowerFlag lower);
    void present(QDialog *dialog, std::function<void()> closed);
    void presentAlert();
    void errorChanged();

    QWidget &m_tab;
    BrowserState &m_main;
    PaneModel &m_panes;
    QPointer<QDialog> m_current;
    bool m_currentIsAlert = false;
    // The pane the current sheet serves and the flag that keeps it up (none: the plan sheet,
    // which the chat agent's pending plan keeps up).
    QPointer<BrowserState> m_currentPane;
    Flag m_currentFlag = nullptr;
    QPointer<BrowserState> m_watchedOther;
};
