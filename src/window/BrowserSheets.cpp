#include "window/BrowserSheets.h"

#include "browser/BrowserState.h"
#include "fileops/FileOps.h"
#include "platform/Settings.h"
#include "remote/ServerConnect.h"
#include "remote/SshConfigHosts.h"
#include "window/BrowserTab.h"
#include "window/ConnectServerSheet.h"

#include <QEvent>
#include <QMessageBox>

BrowserSheets::BrowserSheets(BrowserTab &tab)
    : QObject(&tab)
    , serverHandOffs(ServerHandOffs::shared())
    , sshHosts([] { return sshConfigHosts(); })
    , m_tab(tab)
{
    BrowserState &state = tab.state();
    connect(&state, &BrowserState::showConnectChanged, this, &BrowserSheets::presentNext);
    connect(&engine(), &FileOps::lastErrorChanged, this, &BrowserSheets::errorChanged);
    tab.installEventFilter(this);
}

BrowserSheets::~BrowserSheets()
{
    // The dialogs are the tab's children; without this, closing one later would call back here.
    if (m_current)
        m_current->disconnect(this);
}

FileOps &BrowserSheets::engine() const
{
    FileOps *ops = m_tab.state().services().fileOps;
    return ops ? *ops : FileOps::shared();
}

QMessageBox *BrowserSheets::alert() const
{
    return m_currentIsAlert ? qobject_cast<QMessageBox *>(m_current.data()) : nullptr;
}

bool BrowserSheets::eventFilter(QObject *watched, QEvent *event)
{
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
    if (QMessageBox *box = alert()) {
        box->setText(engine().lastError());
        return;
    }
    presentNext();
}

void BrowserSheets::presentNext()
{
    BrowserState &state = m_tab.state();
    if (m_current) {
        // A flag lowered from outside closes its sheet.
        if (!m_currentIsAlert && !state.showConnect())
            m_current->reject();
        return;
    }
    if (!m_tab.isVisible())
        return;
    if (state.showConnect()) {
        Settings &settings = state.services().settings ? *state.services().settings : Settings::shared();
        auto *sheet = new ConnectServerSheet(state, settings, serverHandOffs, sshHosts, &m_tab);
        present(sheet, [this] { m_tab.state().setShowConnect(false); });
        return;
    }
    if (!engine().lastError().isEmpty())
        presentAlert();
}

void BrowserSheets::present(QDialog *dialog, std::function<void()> closed)
{
    m_current = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, this, [this, dialog, closed = std::move(closed)] {
        dialog->deleteLater();
        m_current = nullptr;
        m_currentIsAlert = false;
        closed();
        presentNext();
    });
    dialog->open();
}

void BrowserSheets::presentAlert()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Something went wrong"), engine().lastError(),
                                QMessageBox::Ok, &m_tab);
    box->setWindowFlag(Qt::Dialog);
    box->setInformativeText(QString());
    m_currentIsAlert = true;
    // OK, Escape or the window's close button: the error is seen, in every window.
    present(box, [this] { engine().clearLastError(); });
}
