#pragma once

#include "remotebrowser/ServerConnect.h"
#include "window/SharePasswordPrompt.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>

#include <functional>
#include <memory>

class BrowserState;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;

// The "Connect to Server" sheet: one typed address, completed and checked (ServerAddress),
// then an ssh host handed to the remote browser, or a share mounted through gvfs off the main
// thread and shown in the pane. A share that asks for a password the sheet was not given
// asks for it in a prompt of its own over the sheet. A successful connection is remembered among the recent
// servers without its password; the sheet closes itself then. Failures show in red under
// the form and keep it open. Main thread; the state outlives the sheet.
class ConnectServerSheet : public QDialog
{
    Q_OBJECT

public:
    // `sshHosts` is called on a worker (it reads ~/.ssh/config).
    ConnectServerSheet(BrowserState &state, Settings &settings, std::shared_ptr<ServerHandOffs> offs,
                       std::function<QStringList()> sshHosts, QWidget *parent = nullptr);
    ~ConnectServerSheet() override;

    QLineEdit *addressField() const { return m_address; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The recent entries offered, newest first (at most five).
    QStringList recentShown() const;
    QString error() const;
    bool isWorking() const { return m_working; }
    // The sign-in prompt while a share asks for a password, else null.
    SharePasswordPrompt *passwordPrompt() const { return m_prompt; }
    // Whether the ssh hosts are read (the completion and the hint use them).
    bool hostsKnown() const { return m_hostsKnown; }

    // Runs Connect with the address field as it is.
    void connectToServer();

Q_SIGNALS:
    void hostsLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void setError(const QString &message);
    void setWorking(bool working);
    void updateControls();
    void askForPassword(const ShareQuestion &question, const QString &host,
                        std::function<void(std::optional<ShareAnswer>)> reply);

    BrowserState &m_state;
    Settings &m_settings;
    std::shared_ptr<ServerHandOffs> m_offs;
    QStringList m_hosts;
    bool m_hostsKnown = false;
    bool m_working = false;
    bool m_appeared = false;
    QFuture<ShareMountResult> m_mount;
    QPointer<SharePasswordPrompt> m_prompt;

    QLineEdit *m_address = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_recent = nullptr;
    QLabel *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_connecting = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_connect = nullptr;
    QList<QPushButton *> m_recentButtons;
};
