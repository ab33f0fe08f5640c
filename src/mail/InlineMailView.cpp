/*
 * Shows one mail account inside a browser pane, or an invitation to add one. The id in m_id ties
 * it together: follow takes it from the browser state, and refresh redraws the widgets from the
 * store by that id, whatever signal called it. A known account is shown at once, with an "Opening"
 * text until the store's sessions are ready and the web page after that. The web views come from
 * the store, and m_host shows them. The page commands look their view or account up again at each
 * click, because it may have gone.
 */
#include "mail/InlineMailView.h"

#include "browser/BrowserState.h"
#include "mail/MailAIPanel.h"
#include "mail/MailAccountSheet.h"
#include "mail/MailAttachBanner.h"
#include "mail/MailStore.h"
#include "widgets/SymbolIcon.h"
#include "mail/MailViewHooks.h"
#include "mail/MailWebView.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainLabel.h"
#include "widgets/ContentUnavailableView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *pageButton(const QStringList &icon, const QString &help)
{
    return new FlatToolButton(icon, help, FlatToolButton::Keyboard::tab);
}

QFrame *line(QFrame::Shape shape)
{
    auto *divider = new QFrame;
    divider->setFrameShape(shape);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

} // namespace

InlineMailView::InlineMailView(BrowserState &state, MailStore &store, AISettings &ai, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_store(store)
    , m_ai(ai)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);

    // The account's page: toolbar, divider, banner, then the page beside the assistant.
    m_accountPage = new QWidget;
    auto *column = new QVBoxLayout(m_accountPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QWidget;
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(12, 6, 12, 6);
    tools->setSpacing(8);
    m_symbol = new PlainLabel;
    m_name = new PlainLabel;
    QFont bold = m_name->font();
    bold.setWeight(QFont::DemiBold);
    m_name->setFont(bold);
    // Account names and page titles are shown as plain text, so markup that happens to be in them
    // has no effect.
    m_name->setTextFormat(Qt::PlainText);
    m_title = new PlainLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setMinimumWidth(0);
    // The title's own width is ignored, so a long one has to make do with the space left over
    // instead of widening the pane.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_loading = new QProgressBar;
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedSize(14, 6);
    QToolButton *back = pageButton({QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")},
                                   QStringLiteral("Back in this mail page"));
    QToolButton *inbox = pageButton({QStringLiteral("mail-folder-inbox"), QStringLiteral("go-home")}, QStringLiteral("Inbox"));
    QToolButton *reload = pageButton({QStringLiteral("view-refresh"), QStringLiteral("view-refresh-symbolic")},
                                     QStringLiteral("Reload"));
    m_compose = pageButton({QStringLiteral("mail-message-new"), QStringLiteral("document-edit")}, QStringLiteral("New message"));
    QToolButton *assistant = pageButton({QStringLiteral("tools-wizard"), QStringLiteral("starred-symbolic")},
                                        QStringLiteral("Summarize or ask about what's on screen"));
    QToolButton *window = pageButton({QStringLiteral("window-new"), QStringLiteral("view-restore")},
                                     QStringLiteral("Open in the Mail window (Ctrl+Shift+M)"));
    tools->addWidget(m_symbol);
    tools->addWidget(m_name);
    tools->addWidget(m_title, 1);
    tools->addWidget(m_loading);
    tools->addSpacing(8);
    for (QToolButton *button : {back, inbox, reload, m_compose, assistant, window})
        tools->addWidget(button);
    column->addWidget(toolbar);
    column->addWidget(line(QFrame::HLine));
    column->addWidget(new MailAttachBanner(store, m_accountPage));
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_web = new QStackedWidget;
    m_opening = new PlainLabel;
    m_opening->setAlignment(Qt::AlignCenter);
    m_opening->setTextFormat(Qt::PlainText);
    m_host = new MailHostView;
    m_web->addWidget(m_opening);
    m_web->addWidget(m_host);
    // The web area takes the stretch, so the assistant, added after it with a fixed width, narrows
    // the page instead of covering it.
    row->addWidget(m_web, 1);
    column->addWidget(m_row, 1);

    // The page commands act on the account's view when it has one; they never make one.
    connect(back, &QToolButton::clicked, this, [this] {
        if (MailWebView *view = m_store.existingWebView(m_id))
            view->back();
    });
    connect(inbox, &QToolButton::clicked, this, [this] {
        MailWebView *view = m_store.existingWebView(m_id);
        const std::optional<MailAccount> account = m_store.account(m_id);
        // If the account is gone, the empty address fails the checks below and the click does
        // nothing.
        const QUrl address(account ? account->url : QString());
        if (view && address.isValid() && !address.host().isEmpty())
            view->loadWithTimeout(address);
    });
    connect(reload, &QToolButton::clicked, this, [this] {
        if (MailWebView *view = m_store.existingWebView(m_id))
            view->reload();
    });
    connect(m_compose, &QToolButton::clicked, this, [this] {
        if (const std::optional<MailAccount> account = m_store.account(m_id))
            m_store.compose(*account, {});
    });
    connect(assistant, &QToolButton::clicked, this, &InlineMailView::toggleAssistant);
    connect(window, &QToolButton::clicked, this, [] {
        if (MailViewHooks::shared().openMailWindow)
            MailViewHooks::shared().openMailWindow();
    });
    // Settled once here: the hook has to be set before this view is built for the button to be
    // usable.
    window->setEnabled(bool(MailViewHooks::shared().openMailWindow));

    // The empty state.
    m_emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->addStretch();
    m_empty = new ContentUnavailableView;
    emptyColumn->addWidget(m_empty);
    auto *add = new QPushButton(QStringLiteral("Add Account…"));
    add->setDefault(true);
    m_import = new QPushButton(QStringLiteral("Import from Dorvane"));
    m_importNote = new PlainLabel;
    m_importNote->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(add, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_import, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_importNote, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    connect(add, &QPushButton::clicked, this, &InlineMailView::addAccount);
    connect(m_import, &QPushButton::clicked, this, &InlineMailView::importFromDorvane);

    m_pages->addWidget(m_accountPage);
    m_pages->addWidget(m_emptyPage);

    connect(&state, &BrowserState::mailAccountChanged, this, &InlineMailView::follow);
    connect(&store, &MailStore::accountsChanged, this, &InlineMailView::refresh);
    connect(&store, &MailStore::sessionsReadyChanged, this, &InlineMailView::refresh);
    connect(&store, &MailStore::pageStateChanged, this, [this](const QUuid &id) {
        if (id == m_id)
            refresh();
    });
    // Comes last, because it fills the widgets built above, and picks up an account chosen before
    // this view existed.
    follow();
}

// By the time Qt delivers this event isVisible() is already true, so refresh asks the store for
// the account's page and not just for one it still keeps.
void InlineMailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store may have let the page go while this view was hidden.
    refresh();
}

void InlineMailView::follow()
{
    const std::optional<QUuid> id = m_state.mailAccount();
    // With no mail account in the state, the view keeps showing the last one.
    if (!id)
        return;
    if (*id != m_id) {
        // Another account in this pane: the assistant and the note start afresh.
        delete m_panel.data();
        m_importNote->clear();
    }
    // Set before the calls below, which look the account up by it; refresh would otherwise redraw
    // the previous account.
    m_id = *id;
    // Selecting it is what makes the Mail window, the assistant and Compose act on it.
    if (m_store.account(m_id))
        m_store.setSelected(m_id);
    // The sessions may be ready only after this view is gone, so the callback holds a guarded
    // pointer and not a bare `this`.
    const QPointer<InlineMailView> self(this);
    m_store.prepareSessions([self] {
        if (self)
            self->refresh();
    });
    // Draws at once, without waiting for the callback: the new account's name with the "Opening"
    // text, or the page itself if the sessions are ready already.
    refresh();
}

InlineMailView::Shown InlineMailView::shown() const
{
    // A missing account outranks the sessions' state, in the same order as the tests in refresh,
    // so both must be changed together.
    if (!m_store.account(m_id))
        return Shown::empty;
    return m_store.sessionsReady() ? Shown::page : Shown::opening;
}

void InlineMailView::refresh()
{
    const std::optional<MailAccount> account = m_store.account(m_id);
    if (!account) {
        // Lets go of the page of an account that no longer exists, so the host does not go on
        // showing it.
        m_host->setWebView(nullptr);
        const bool dorvane = m_store.dorvaneAccountsFileExists();
        QString description = QStringLiteral("Add Gmail, Outlook, Yahoo, iCloud, Proton, Zoho or any webmail.");
        if (dorvane)
            description += QStringLiteral(" Accounts from Dorvane come over already signed in.");
        m_empty->setContent(QStringLiteral("Mail in Velto"), {QStringLiteral("mail-message"), QStringLiteral("mail-unread")},
                            description);
        m_import->setVisible(dorvane);
        // The note takes up room only when importFromDorvane has left a text; follow clears it for
        // another account.
        m_importNote->setVisible(!m_importNote->text().isEmpty());
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    // Symbol, tint and the Compose button depend on the provider, which is worked out afresh from
    // the address, so a changed address shows at the next refresh.
    const MailProvider provider = MailProvider::detect(account->url);
    m_symbol->setPixmap(symbolIcon(provider.symbol(), 16, provider.tint()).pixmap(16, 16));
    m_name->setText(account->isolatedName());
    m_title->setText(m_store.title(m_id));
    m_loading->setVisible(m_store.isLoading(m_id));
    m_compose->setVisible(MailAccount::composeURL(*account, provider).has_value());
    m_opening->setText(QStringLiteral("Opening ") + account->isolatedName() + QStringLiteral("…"));
    if (m_store.sessionsReady()) {
        // Takes the page unless it is on screen in another host (the Mail window): then this
        // host takes it when it is shown again. A page is asked for only while this view is
        // on screen; hidden, it holds the one the store still keeps, if any.
        m_host->setWebView(isVisible() ? m_store.webView(*account) : m_store.existingWebView(m_id));
        m_web->setCurrentWidget(m_host);
    } else {
        m_web->setCurrentWidget(m_opening);
    }
    m_pages->setCurrentWidget(m_accountPage);
}

QString InlineMailView::openingText() const
{
    return m_opening->text();
}

QString InlineMailView::nameText() const
{
    return m_name->text();
}

QString InlineMailView::titleText() const
{
    return m_title->text();
}

QString InlineMailView::importNote() const
{
    return m_importNote->text();
}

void InlineMailView::toggleAssistant()
{
    if (m_panel) {
        delete m_panel.data();
        return;
    }
    // The panel's callback refers to the store and not to this view, so the store has to outlive
    // the panel. It reads the page text when called, not when the panel is made.
    MailStore &store = m_store;
    m_panel = new MailAIPanel([&store] { return mailPageText(store); }, m_ai);
    m_panel->setFixedWidth(330);
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    row->addWidget(m_panel);
}

void InlineMailView::addAccount()
{
    // The sheet may finish after the browser state is gone; then nothing is opened.
    const QPointer<BrowserState> pane(&m_state);
    MailAccountSheet::open(m_store, std::nullopt, window(), [pane](const MailAccount &added) {
        if (pane)
            pane->openMailAccount(added.id);
    });
}

void InlineMailView::importFromDorvane()
{
    const QPointer<InlineMailView> self(this);
    m_store.importDorvaneAccounts([self](int added) {
        if (!self)
            return;
        QString note;
        // Accounts left out matter most, so the store's note about them goes first. A run that
        // added some and left none out gives an empty note, which refresh hides.
        if (self->m_store.importLeftOut() > 0)
            note = self->m_store.accountsNote();
        else if (added == 0)
            note = QStringLiteral("No new Dorvane accounts found.");
        self->m_importNote->setText(note);
        if (added >= 1 && !self->m_store.accounts().isEmpty())
            self->m_state.openMailAccount(self->m_store.accounts().first().id);
        // Needed even when no account was opened: this is where the new note becomes visible.
        self->refresh();
    });
}

MailAIPanel *InlineMailView::assistantPanel() const
{
    return m_panel.data();
}
