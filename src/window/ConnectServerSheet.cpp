/*
 * Takes a server address and, depending on its scheme, either hands an ssh host to the remote
 * browser or starts mounting a share and waits for the result. connectToServer is the centre: it
 * checks the address, calls one of the ServerHandOffs callbacks, and accepts the dialog or shows
 * an error. The ssh way closes the sheet at once and leaves the remembering to a later callback,
 * while the mount keeps it open, with the future in m_mount so that it can be cancelled. The ssh
 * host list is read in the background and refines the hint, the completion and the password field
 * when it arrives.
 */
#include "window/ConnectServerSheet.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "platform/IconTheme.h"
#include "platform/Settings.h"
#include "remote/RemoteShell.h"
#include "widgets/PlainLabel.h"
#include "window/SharePasswordPrompt.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QtConcurrentRun>

namespace {

// The weight is set in either case, so a font that needs another weight gets it after this call,
// as the "Recent" label does.
QFont scaled(QFont font, double factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QString hintText(const QStringList &hosts)
{
    const QString host = hosts.isEmpty() ? QStringLiteral("myserver") : hosts.first();
    return QStringLiteral("Examples: smb://nas.local/share, afp://office-mac.local, https://dav.example.com/files, "
                          "sftp://user@server.example.com/srv/www or an ssh host from ~/.ssh/config like “")
        + host + QStringLiteral("”");
}

} // namespace

ConnectServerSheet::ConnectServerSheet(BrowserState &state, Settings &settings, std::shared_ptr<ServerHandOffs> offs,
                                       std::function<QStringList()> sshHosts, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_settings(settings)
    , m_offs(std::move(offs))
{
    setWindowTitle(QStringLiteral("Connect to Server"));
    setWindowModality(Qt::WindowModal);
    // 440 for the content plus the left and right margins of 18 each.
    setFixedWidth(440 + 36);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto *title = new PlainLabel(QStringLiteral("Connect to Server"));
    title->setFont(scaled(font(), 1.15, true));
    layout->addWidget(title);

    m_address = new QLineEdit;
    m_address->setPlaceholderText(QStringLiteral("smb://server/share"));
    m_address->setClearButtonEnabled(true);
    layout->addWidget(m_address);

    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password, if the share asks for one"));
    layout->addWidget(m_password);

    m_hint = new PlainLabel(hintText({}));
    m_hint->setWordWrap(true);
    m_hint->setFont(scaled(font(), 0.85));
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_hint);

    // Only the buttons are cut to shownRecentServers; the completer below gets the full list. With
    // no recent servers the section is not made and m_recent stays null.
    const QStringList recent = recentServers(m_settings).mid(0, shownRecentServers);
    if (!recent.isEmpty()) {
        m_recent = new QWidget;
        auto *list = new QVBoxLayout(m_recent);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(2);
        auto *label = new PlainLabel(QStringLiteral("Recent"));
        QFont font = scaled(this->font(), 0.85);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        label->setForegroundRole(QPalette::PlaceholderText);
        list->addWidget(label);
        for (const QString &address : recent) {
            auto *button = new QPushButton(IconTheme::icon({QStringLiteral("network-server"), QStringLiteral("network-workgroup")}),
                                           address);
            button->setFlat(true);
            // Buttons in a dialog are auto-default unless told otherwise, and one with the focus
            // would take Return away from Connect.
            button->setAutoDefault(false);
            button->setStyleSheet(QStringLiteral("text-align: left;"));
            // Puts the address into the field; connecting stays the person's choice.
            connect(button, &QPushButton::clicked, this, [this, address] { m_address->setText(address); });
            list->addWidget(button);
            m_recentButtons.append(button);
        }
        layout->addWidget(m_recent);
    }

    m_error = new PlainLabel;
    m_error->setWordWrap(true);
    m_error->setFont(scaled(font(), 0.85));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    m_error->setPalette(red);
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as a mount reports no progress here.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(60, 10);
    m_progress->setTextVisible(false);
    m_connecting = new PlainLabel(QStringLiteral("Connecting…"));
    m_connecting->setFont(scaled(font(), 0.85));
    m_connecting->setForegroundRole(QPalette::PlaceholderText);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_connecting);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    m_connect = new QPushButton(QStringLiteral("Connect"));
    m_connect->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_connect);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ConnectServerSheet::reject);
    connect(m_connect, &QPushButton::clicked, this, &ConnectServerSheet::connectToServer);
    connect(m_address, &QLineEdit::returnPressed, this, &ConnectServerSheet::connectToServer);
    connect(m_address, &QLineEdit::textChanged, this, &ConnectServerSheet::updateControls);

    // The completion offers the recent servers at once, the ssh hosts once they are read.
    auto *completions = new QStringListModel(recentServers(m_settings), this);
    auto *completer = new QCompleter(completions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_address->setCompleter(completer);
    // The function is copied into the worker, which touches nothing of the sheet. An empty
    // function counts as no hosts.
    onFutureResult(this, QtConcurrent::run([sshHosts] { return sshHosts ? sshHosts() : QStringList(); }),
                   [this, completions](const QStringList &hosts) {
                       m_hosts = hosts;
                       m_hostsKnown = true;
                       m_hint->setText(hintText(hosts));
                       QStringList offered = recentServers(m_settings);
                       for (const QString &host : hosts)
                           offered.append(QStringLiteral("sftp://") + host);
                       completions->setStringList(offered);
                       // The typed text may complete to another scheme now that the hosts are
                       // known, so the password field is decided again.
                       updateControls();
                       Q_EMIT hostsLoaded();
                   });
    // Has to come after all the controls are made: it hides the progress parts and runs
    // updateControls for the first time.
    setWorking(false);
}

ConnectServerSheet::~ConnectServerSheet()
{
    // Covers a sheet destroyed without reject(), for instance along with its parent. Without a
    // mount this is an empty future, and cancelling it does nothing.
    m_mount.cancel();
}

QStringList ConnectServerSheet::recentShown() const
{
    QStringList shown;
    for (const QPushButton *button : m_recentButtons)
        shown.append(button->text());
    return shown;
}

QString ConnectServerSheet::error() const
{
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the sheet is not on screen and lose the message.
    return m_error->isHidden() ? QString() : m_error->text();
}

void ConnectServerSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing fills the field, so showing the sheet again keeps what was typed.
    if (m_appeared)
        return;
    m_appeared = true;
    // An address put into the field before the sheet is shown is kept.
    if (m_address->text().isEmpty()) {
        const QStringList recent = recentServers(m_settings);
        m_address->setText(recent.isEmpty() ? QStringLiteral("smb://") : recent.first());
    }
    m_address->setFocus();
    m_address->end(false);
}

void ConnectServerSheet::askForPassword(const ShareQuestion &question, const QString &host,
                                        std::function<void(std::optional<ShareAnswer>)> reply)
{
    auto *prompt = new SharePasswordPrompt(question, host, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    // Clears itself when the prompt is deleted, which is how passwordPrompt() returns to null.
    m_prompt = prompt;
    // Closed by its buttons, or destroyed with the sheet: either way the mount hears once.
    auto answered = std::make_shared<bool>(false);
    // A prompt closed by a button sends both signals: finished replies and sets the flag, and
    // destroyed then finds it set. The flag is shared because each lambda holds its own copy of
    // the captures.
    connect(prompt, &QDialog::finished, this, [prompt, reply, answered](int result) {
        *answered = true;
        reply(result == QDialog::Accepted ? std::optional<ShareAnswer>(prompt->answer()) : std::nullopt);
    });
    // Has neither the sheet as context nor `this` in its captures: when the prompt goes as the
    // sheet's child, the sheet's own members are already destroyed.
    connect(prompt, &QObject::destroyed, [reply, answered] {
        if (!*answered)
            reply(std::nullopt);
    });
    // open() returns at once, so the answer reaches the mount through the connections above, not
    // through a return value.
    prompt->open();
}

// Escape and the window's close button end up here as well, since QDialog routes both to reject().
void ConnectServerSheet::reject()
{
    // Cancel while a mount runs stops it; gio then ends the mount attempt.
    m_mount.cancel();
    QDialog::reject();
}

void ConnectServerSheet::setError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void ConnectServerSheet::setWorking(bool working)
{
    // Set before updateControls, which reads it to enable or disable Connect.
    m_working = working;
    m_progress->setVisible(working);
    m_connecting->setVisible(working);
    updateControls();
}

void ConnectServerSheet::updateControls()
{
    // Runs on every change of the text, so the password field comes and goes while the address is
    // typed. Hiding it keeps its contents, but the ssh branch of connectToServer does not read
    // them.
    m_connect->setEnabled(!m_address->text().isEmpty() && !m_working);
    // ssh asks for its own password; only a share takes one here.
    const QString scheme = QUrl(completedServerAddress(m_address->text(), m_hosts)).scheme().toLower();
    m_password->setVisible(scheme != u"sftp" && scheme != u"ssh");
}

void ConnectServerSheet::connectToServer()
{
    // The button is disabled during a mount, but the address field is not, and Return there still
    // calls this method.
    if (m_working || m_address->text().isEmpty())
        return;
    // The check gives either a request or the message to show; nothing is started without a
    // request.
    const ServerAddressCheck check = checkServerAddress(m_address->text(), m_hosts);
    if (!check.request) {
        setError(check.error);
        return;
    }
    ServerRequest request = *check.request;
    if (request.kind == ServerRequest::Kind::ssh) {
        // A missing callback and one that reports failure end in the same message, with the sheet
        // still open for another try.
        if (!m_offs || !m_offs->openRemote || !m_offs->openRemote(m_state, request)) {
            setError(QStringLiteral("Velto couldn't open ") + displayHost(request.target) + QLatin1Char('.'));
            return;
        }
        // Remembered once the host answered: a refused or unknown server stays out of the list.
        if (m_offs->whenConnected) {
            // The sheet is closed before the host answers, so the callback holds the settings and
            // a copy of the address instead of `this`. The settings have to outlive the wait.
            // Without whenConnected the server is opened but not remembered.
            m_offs->whenConnected(m_state, [settings = &m_settings, address = request.address](bool connected) {
                if (connected)
                    rememberServer(address, *settings);
            });
        }
        accept();
        return;
    }
    // An empty field leaves the request's password as the check returned it.
    if (!m_password->text().isEmpty())
        request.password = m_password->text();
    if (!m_offs || !m_offs->mountShare) {
        setError(QStringLiteral("Velto can't mount network shares in this version."));
        return;
    }
    // Clears the message of an earlier attempt, so it does not stand beside "Connecting…".
    setError({});
    setWorking(true);
    const QString host = request.url.host();
    // The mount may ask after the sheet is gone; it then gets an empty answer at once instead of
    // waiting for one. With the sheet there, this makes a widget and so has to be called on the
    // main thread.
    ShareAsker ask = [sheet = QPointer<ConnectServerSheet>(this), host](const ShareQuestion &question, auto reply) {
        if (!sheet)
            reply(std::nullopt);
        else
            sheet->askForPassword(question, host, std::move(reply));
    };
    // Kept in the member so that reject() and the destructor can cancel it.
    m_mount = m_offs->mountShare(request, std::move(ask));
    onFutureResult(this, m_mount, [this, address = request.address](const ShareMountResult &result) {
        // Comes first for all outcomes, so after a failure or a cancelled sign-in the form can be
        // used again.
        setWorking(false);
        switch (result.status) {
        case ShareMountResult::Status::failed:
            setError(result.message);
            return;
        // Shows no message, and the sheet stays open with its address and password.
        case ShareMountResult::Status::cancelled:
            return;
        case ShareMountResult::Status::mounted:
            rememberServer(address, m_settings);
            // The pane may have been showing a remote host; that is cleared before goTo, so the
            // mounted folder is opened without it.
            m_state.setRemote(nullptr);
            m_state.goTo(result.folder);
            accept();
            return;
        }
    });
}
