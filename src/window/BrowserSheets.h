#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BatchRenameSheet;
class BrowserState;
class PaneModel;
class FileOps;
class GoToFolderSheet;
class QMessageBox;
class SaveWorkspaceSheet;
struct ServerHandOffs;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, and the file-operation error alert, each shown while its
// flag on a pane's state is true and setting it back to false when closed. A sheet serves the
// pane that asked (the main pane or the second one). So far Go to Folder, Connect to Server,
// Batch Rename, Save Workspace and the alert are built; the flag of a part the program has not
// installed (InstalledParts), the palette's too, is lowered as soon as it is raised.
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

    // Replaceable for tests: what Connect to Server hands the ssh host or share to, and the
    // ssh hosts it knows (read on a worker).
    std::shared_ptr<ServerHandOffs> serverHandOffs;
    std::function<QStringList()> sshHosts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Flag = bool (BrowserState::*)() const;
    using LowerFlag = void (BrowserState::*)(bool);

    // The menus raise a flag on the focused pane, which may be the second one.
    void watch(BrowserState *pane);
    void otherChanged();
    void lowerMissingParts();
    FileOps &engine() const;
    BrowserState *raised(Flag flag) const;
    void presentNext();
    void presentSheet(QDialog *sheet, BrowserState &pane, Flag flag, LowerFlag lower);
    void present(QDialog *dialog, std::function<void()> closed);
    void presentAlert();
    void errorChanged();

    QWidget &m_tab;
    BrowserState &m_main;
    PaneModel &m_panes;
    QPointer<QDialog> m_current;
    bool m_currentIsAlert = false;
    // The pane the current sheet serves and the flag that keeps it up.
    QPointer<BrowserState> m_currentPane;
    Flag m_currentFlag = nullptr;
    QPointer<BrowserState> m_watchedOther;
};
