#pragma once

#include "platform/ShareMount.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// Velto's own sign-in for a share: the server's name in bold, gvfs's message under it, then
// the fields the share asks for (name and domain only where it asks for them), a guest
// switch where it allows guests, and Cancel and Connect. Window-modal over Connect to
// Server; `answer` is what the fields hold. Main thread.
class SharePasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    SharePasswordPrompt(const ShareQuestion &question, const QString &host, QWidget *parent = nullptr);

    ShareAnswer answer() const;

    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *connectButton() const { return m_connect; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_domain = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_guest = nullptr;
    bool m_asGuest = false;
};
