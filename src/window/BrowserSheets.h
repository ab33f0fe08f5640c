#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BrowserTab;
class FileOps;
class QMessageBox;
struct ServerHandOffs;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, and the file-operation error alert, each shown while its
// flag on the main pane's state is true and setting it back to false when closed. So far
// Connect to Server and the alert are built.
//
// One at a time: a sheet whose flag is raised while another sheet or the alert is up waits
// until that one closes, then shows (sheets in the order above, the alert last). A tab that
// is not the current one of its window waits until it is shown, so a window shows one alert.
// The alert shows the shared engine's `lastError`: every window shows the same error, and OK
// (or closing it) in any of them clears it, which closes it in the others.
//
// Main thread; made by BrowserTab, a child of it.
class BrowserSheets : public QObject
{
    Q_OBJECT

public:
    explicit BrowserSheets(BrowserTab &tab);
    ~BrowserSheets() override;

    // The sheet or alert shown now; null when none.
    QDialog *current() const { return m_current; }
    QMessageBox *alert() const;

    // Replaceable for tests: what Connect to Server hands the ssh host or share to, and the
    // ssh hosts it knows (read on a worker).
    std::shared_ptr<ServerHandOffs> serverHandOffs;
    std::function<QStringList()> sshHosts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileOps &engine() const;
    void presentNext();
    void present(QDialog *dialog, std::function<void()> closed);
    void presentAlert();
    void errorChanged();

    BrowserTab &m_tab;
    QPointer<QDialog> m_current;
    bool m_currentIsAlert = false;
};
