/*
 * Shows the accounts as a row of tabs above one stacked area, with a toolbar, a note line, the
 * attachment banner and an assistant panel that opens beside the page. The store holds the state:
 * clicks and shortcuts change it there, and its signals come back through rebuildTabs, refreshArea
 * and refreshChrome. refreshArea chooses between the empty page, the opening page and the selected
 * account's host, and asks for a web view only while the window is visible. Hosts are kept by
 * account id until the store announces that their view is going.
 */
#include "mail/MailWindow.h"

#include "ai/AISettings.h"
#include "mail/MailAIPanel.h"
#include "mail/MailAccountSheet.h"
#include "mail/MailAttachBanner.h"
#include "mail/MailStore.h"
#include "widgets/SymbolIcon.h"
#include "mail/MailViewHooks.h"
#include "mail/MailWebView.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/ContentUnavailableView.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *toolButton(const QStringList &icon, const QString &help, QWidget *parent)
{
    return new FlatToolButton(icon, help, FlatToolButton::Keyboard::tab, parent);
}

} // namespace

// --- MailTab ---------------------------------------------------------------------------------

MailTab::MailTab(MailStore &store, const MailAccount &account, int index, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_account(account)
{
    const MailProvider provider = MailProvider::detect(account.url);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(6);
    auto *symbol = new PlainLabel;
    symbol->setPixmap(symbolIcon(provider.symbol(), 14, provider.tint()).pixmap(14, 14));
    m_name = new PlainLabel(account.isolatedName());
    // The name is the person's own text; as plain text, angle brackets in it show as typed instead
    // of being read as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_badge = new PlainLabel;
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setContentsMargins(5, 1, 5, 1);
    m_spinner = new QProgressBar;
    // A range of 0 to 0 turns a progress bar into a busy indicator, which is all the store's
    // loading mark can tell.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(14, 6);
    layout->addWidget(symbol);
    layout->addWidget(m_name);
    layout->addWidget(m_badge);
    layout->addWidget(m_spinner);

    QString help = account.url;
    // Only the first nine tabs have a shortcut: index 0 shows Ctrl+Shift+1 and index 8
    // Ctrl+Shift+9, matching the shortcuts MailWindow sets up. The tenth tab shows just its
    // address.
    if (index >= 0 && index < 9)
        help += QStringLiteral("  (Ctrl+Shift+") + QString::number(index + 1) + QStringLiteral(")");
    setToolTip(plainToolTip(help));
    setCursor(Qt::PointingHandCursor);
    refresh();
}

bool MailTab::isSelected() const
{
    // With nothing selected the optional is empty and compares unequal to any id, so no tab counts
    // as selected.
    return m_store.selected() == m_account.id;
}

QString MailTab::badgeText() const
{
    // isVisibleTo asks whether the badge would show if the tab were shown, so the answer also
    // holds while the window is hidden; isVisible would be false then.
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

QString MailTab::nameText() const
{
    return m_name->text();
}

bool MailTab::showsSpinner() const
{
    return m_spinner->isVisibleTo(this);
}

void MailTab::refresh()
{
    // Reads selection, unread count and loading mark afresh from the store, so it can run after
    // any change and in any order. The account's name and address are not reread; a change to them
    // needs a new tab.
    const bool selected = isSelected();
    QFont font = m_name->font();
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    m_name->setFont(font);
    const QString badge = mailBadgeText(m_store.unread(m_account.id));
    m_badge->setText(badge);
    // A count of 0 gives an empty text and hides the badge; 7 shows as 7, and 1200 as 999+.
    m_badge->setVisible(!badge.isEmpty());
    QFont small = m_badge->font();
    small.setWeight(QFont::DemiBold);
    m_badge->setFont(small);
    const QColor fill = selected ? palette().color(QPalette::Highlight) : QColor(128, 128, 128, 64);
    const QColor text = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    // HexArgb writes the alpha into the style sheet. The unselected grey becomes #40808080; the
    // default name() would drop the 40 and paint it opaque.
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 7px; }")
                               .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    m_spinner->setVisible(m_store.isLoading(m_account.id));
    // The selected tab's background is drawn in paintEvent, not by a child widget, so a changed
    // selection needs a repaint of the tab itself.
    update();
}

void MailTab::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!isSelected())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette().color(QPalette::WindowText);
    // A faint layer of the text colour darkens a light theme and lightens a dark one, so the mark
    // needs no colour of its own for either.
    fill.setAlphaF(0.09);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 7, 7);
}

void MailTab::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection alone, so a right click opens the menu of a tab without
    // bringing its account to the front.
    if (event->button() == Qt::LeftButton)
        m_store.setSelected(m_account.id);
    QWidget::mousePressEvent(event);
}

void MailTab::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const MailAccount account = m_account;
    MailStore &store = m_store;
    menu.addAction(QStringLiteral("Edit…"), this, [this, account] { Q_EMIT editRequested(account); });
    // Compose is offered only where the account's provider yields a new-message address;
    // MailWindow's toolbar button follows the same test.
    if (MailAccount::composeURL(account, MailProvider::detect(account.url)))
        menu.addAction(QStringLiteral("Compose"), this, [&store, account] { store.compose(account, {}); });
    if (MailViewHooks::shared().openInBrowser) {
        menu.addAction(QStringLiteral("Open in Browser"), this, [account] {
            const QUrl address(account.url);
            // An address typed without a scheme parses as relative; nothing is opened for it.
            if (address.isValid() && !address.isRelative())
                MailViewHooks::shared().openInBrowser(address);
        });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove…"), this, [this, account] { Q_EMIT removeRequested(account); });
    menu.exec(event->globalPos());
}

// --- MailWindow ------------------------------------------------------------------------------

MailWindow::MailWindow(MailStore &store, AISettings &ai, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_ai(ai)
{
    setMinimumSize(760, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar: the page's navigation, its title, then Compose and the assistant.
    auto *toolbar = new QWidget;
    auto *tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(8, 4, 8, 4);
    tools->setSpacing(4);
    QToolButton *back = toolButton({QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")},
                                   QStringLiteral("Back"), toolbar);
    QToolButton *inbox = toolButton({QStringLiteral("mail-folder-inbox"), QStringLiteral("go-home")},
                                    QStringLiteral("Inbox"), toolbar);
    QToolButton *reloadButton = toolButton({QStringLiteral("view-refresh"), QStringLiteral("view-refresh-symbolic")},
                                           QStringLiteral("Reload"), toolbar);
    connect(back, &QToolButton::clicked, this, &MailWindow::goBack);
    connect(inbox, &QToolButton::clicked, this, &MailWindow::showInbox);
    connect(reloadButton, &QToolButton::clicked, this, &MailWindow::reload);
    m_title = new PlainLabel;
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setTextFormat(Qt::PlainText);
    m_compose = toolButton({QStringLiteral("mail-message-new"), QStringLiteral("document-edit")},
                           QStringLiteral("New message"), toolbar);
    m_compose->setText(QStringLiteral("Compose"));
    m_compose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_compose, &QToolButton::clicked, this, [this] {
        // The account is looked up at the click, so the button follows the selection and does
        // nothing when there is none.
        if (const std::optional<MailAccount> account = m_store.selectedAccount())
            m_store.compose(*account, {});
    });
    QToolButton *assistant = toolButton({QStringLiteral("tools-wizard"), QStringLiteral("starred-symbolic")},
                                        QStringLiteral("Summarize or ask about what's on screen"), toolbar);
    assistant->setText(QStringLiteral("AI"));
    assistant->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(assistant, &QToolButton::clicked, this, &MailWindow::toggleAssistant);
    tools->addWidget(back);
    tools->addWidget(inbox);
    tools->addWidget(reloadButton);
    tools->addSpacing(8);
    tools->addWidget(m_title, 1);
    tools->addWidget(m_compose);
    tools->addWidget(assistant);
    layout->addWidget(toolbar);

    // The tab bar, scrolling sideways when the accounts outgrow it.
    auto *tabScroll = new QScrollArea;
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setWidgetResizable(true);
    auto *tabStrip = new QWidget;
    m_tabRow = new QHBoxLayout(tabStrip);
    m_tabRow->setContentsMargins(8, 5, 8, 5);
    m_tabRow->setSpacing(4);
    QToolButton *add = toolButton({QStringLiteral("list-add"), QStringLiteral("list-add-symbolic")},
                                  QStringLiteral("Add a mail account"), tabStrip);
    connect(add, &QToolButton::clicked, this, [this] { openSheet(std::nullopt); });
    // The add button and the stretch go in first and stay last: rebuildTabs inserts its tabs at
    // positions 0, 1, 2 and so on, which pushes both to the right.
    m_tabRow->addWidget(add);
    m_tabRow->addStretch();
    tabScroll->setWidget(tabStrip);
    // Measured while the strip holds only the add button. The height is fixed here, so tabs added
    // later do not change it.
    tabScroll->setFixedHeight(tabStrip->sizeHint().height() + 6);
    layout->addWidget(tabScroll);

    m_note = new PlainLabel;
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(12, 2, 12, 4);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_note);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_banner = new MailAttachBanner(store, this);
    layout->addWidget(m_banner);

    m_split = new QSplitter(Qt::Horizontal);
    // Dragging the divider can't squeeze the page or the assistant down to nothing; both stop at
    // their minimum width.
    m_split->setChildrenCollapsible(false);
    m_area = new QStackedWidget;
    m_emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(m_emptyPage);
    emptyColumn->addStretch();
    m_empty = new ContentUnavailableView;
    m_empty->setContent(QStringLiteral("No mail accounts"), {QStringLiteral("mail-message"), QStringLiteral("mail-unread")},
                        QStringLiteral("Add Gmail, Outlook, Yahoo, iCloud, Proton, Zoho or any webmail. Each account "
                                       "keeps its own sign-in."));
    emptyColumn->addWidget(m_empty);
    auto *addAccount = new QPushButton(QStringLiteral("Add Account…"));
    addAccount->setDefault(true);
    connect(addAccount, &QPushButton::clicked, this, [this] { openSheet(std::nullopt); });
    emptyColumn->addWidget(addAccount, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_opening = new QWidget;
    auto *openingColumn = new QVBoxLayout(m_opening);
    openingColumn->addStretch();
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 8);
    openingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    openingColumn->addWidget(new PlainLabel(QStringLiteral("Opening mail…")), 0, Qt::AlignHCenter);
    openingColumn->addStretch();
    m_area->addWidget(m_emptyPage);
    m_area->addWidget(m_opening);
    m_split->addWidget(m_area);
    // Spare width goes to the mail area when the window grows.
    m_split->setStretchFactor(0, 1);
    layout->addWidget(m_split, 1);

    for (int i = 0; i < 9; ++i) {
        // Ctrl+1 to Ctrl+4 and Alt+digits are the view modes and groupings of the menu bar
        // every window carries.
        auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_1 + i)), this);
        connect(key, &QShortcut::activated, this, [this, i] { select(i); });
    }

    // Tabs hold a copy of their account, so a renamed, moved or removed account needs new tabs and
    // not just a refresh.
    connect(&store, &MailStore::accountsChanged, this, [this] {
        rebuildTabs();
        refreshArea();
    });
    // The accounts are the same here, so the tabs are kept and only redrawn; the area may have to
    // switch to another host.
    connect(&store, &MailStore::selectedChanged, this, [this] {
        for (MailTab *tab : tabs())
            tab->refresh();
        refreshArea();
    });
    // A title, count or loading mark never changes which page is in front, so the stacked area is
    // left as it is.
    connect(&store, &MailStore::pageStateChanged, this, [this](const QUuid &id) {
        for (MailTab *tab : tabs()) {
            if (tab->accountId() == id)
                tab->refresh();
        }
        refreshChrome();
    });
    connect(&store, &MailStore::sessionsReadyChanged, this, &MailWindow::refreshArea);
    connect(&store, &MailStore::webViewRemoved, this, [this](const QUuid &id) {
        // The signal comes before the view is deleted. Taking the host out of m_hosts makes
        // refreshArea build a new one if the account comes to the front again, and
        // setWebView(nullptr) unparents the view so that deleting the host can't delete it too.
        if (MailHostView *host = m_hosts.take(id)) {
            host->setWebView(nullptr);
            delete host;
        }
    });
    rebuildTabs();
    refreshArea();
    // Opening the window starts the launch's sign-in check; the pages follow when it is done.
    const QPointer<MailWindow> self(this);
    // The store keeps the callback until the check has finished, and the window may be closed by
    // then, hence the guarded pointer. If the check is already done, the callback runs within this
    // call, which is why the tabs and the area are set up first.
    store.prepareSessions([self] {
        if (self)
            self->refreshArea();
    });
}

MailWindow::~MailWindow() = default;

QList<MailTab *> MailWindow::tabs() const
{
    QList<MailTab *> list;
    for (const QPointer<MailTab> &tab : m_tabs) {
        if (tab)
            list.append(tab);
    }
    return list;
}

void MailWindow::rebuildTabs()
{
    // Deleting a tab also takes it out of m_tabRow, so the row is back to the add button and the
    // stretch before the new tabs go in.
    for (const QPointer<MailTab> &tab : std::as_const(m_tabs))
        delete tab.data();
    m_tabs.clear();
    const QList<MailAccount> accounts = m_store.accounts();
    for (int i = 0; i < accounts.size(); ++i) {
        // The index passed on is the place in the store's order, the same number select() takes,
        // so the shortcut in the tooltip leads to this tab.
        auto *tab = new MailTab(m_store, accounts.at(i), i);
        connect(tab, &MailTab::editRequested, this, [this](const MailAccount &account) { openSheet(account); });
        connect(tab, &MailTab::removeRequested, this, [this](const MailAccount &account) {
            m_store.confirmRemove(account, this);
        });
        m_tabRow->insertWidget(i, tab);
        m_tabs.append(tab);
    }
}

MailWindow::Area MailWindow::area() const
{
    // Having no accounts wins over the running sign-in check: the person can add one at once
    // instead of watching the spinner.
    if (m_store.accounts().isEmpty())
        return Area::empty;
    return m_store.sessionsReady() ? Area::pages : Area::opening;
}

MailHostView *MailWindow::host(const QUuid &id) const
{
    return m_hosts.value(id);
}

QWidget *MailWindow::currentPage() const
{
    return m_area->currentWidget();
}

void MailWindow::refreshArea()
{
    switch (area()) {
    case Area::empty: m_area->setCurrentWidget(m_emptyPage); break;
    case Area::opening: m_area->setCurrentWidget(m_opening); break;
    case Area::pages: {
        // Only the account in front gets a page, and only while the window is on screen; the
        // hosts of other accounts stay while the store keeps their pages.
        const std::optional<MailAccount> front = m_store.selectedAccount();
        MailHostView *host = front ? m_hosts.value(front->id) : nullptr;
        // webView() makes a page and loads it when the account has none, so a hidden window must
        // not get that far; showEvent runs this again once it is shown.
        if (front && isVisible()) {
            if (!host) {
                host = new MailHostView;
                // The stack takes ownership of the host, and m_hosts only finds it again by id.
                m_area->addWidget(host);
                m_hosts.insert(front->id, host);
            }
            // Asked for on each refresh, even with a host at hand: the call also counts the page
            // as used last, which keeps the store from letting it go first. setWebView leaves a
            // view that is on screen in another host; the attach() below then takes it over.
            host->setWebView(m_store.webView(*front));
        }
        // No selection (or no page yet): nothing of any page shows.
        m_area->setCurrentWidget(host ? static_cast<QWidget *>(host) : m_opening);
        // Hidden, the window leaves the page where it is (a pane may be showing it).
        if (host && isVisible())
            host->attach();
        break;
    }
    }
    // Runs for the empty and opening pages too, so window title, page title and Compose button
    // never keep the values of an account that is gone.
    refreshChrome();
}

void MailWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While hidden, refreshArea made no page and took no view, so both are caught up on here. The
    // widget already counts as visible at this point.
    refreshArea();
}

QString MailWindow::noteText() const
{
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

void MailWindow::refreshChrome()
{
    m_note->setText(m_store.accountsNote());
    m_note->setVisible(!m_note->text().isEmpty());
    const std::optional<MailAccount> account = m_store.selectedAccount();
    setWindowTitle(account ? account->name : QStringLiteral("Mail"));
    m_title->setText(account ? m_store.title(account->id) : QString());
    // Hidden both without a selection and for a provider without a new-message address.
    m_compose->setVisible(account && MailAccount::composeURL(*account, MailProvider::detect(account->url)));
}

QString MailWindow::pageTitle() const
{
    return m_title->text();
}

void MailWindow::select(int index)
{
    // The nine shortcuts exist whatever the number of accounts. With three accounts Ctrl+Shift+5
    // arrives as index 4, fails 4 < 3 and does nothing.
    if (index >= 0 && index < m_store.accounts().size())
        m_store.setSelected(m_store.accounts().at(index).id);
}

void MailWindow::goBack()
{
    if (const std::optional<QUuid> id = m_store.selected()) {
        // existingWebView makes no page, so Back on an account whose page isn't loaded does
        // nothing instead of starting one.
        if (MailWebView *view = m_store.existingWebView(*id))
            view->back();
    }
}

void MailWindow::reload()
{
    if (const std::optional<QUuid> id = m_store.selected()) {
        if (MailWebView *view = m_store.existingWebView(*id))
            view->reload();
    }
}

void MailWindow::showInbox()
{
    m_store.showInbox();
}

void MailWindow::toggleAssistant()
{
    if (m_panel) {
        // Closing deletes the panel instead of hiding it, so the next click builds a new one.
        delete m_panel.data();
        return;
    }
    MailStore &store = m_store;
    // The panel gets a function and not a text, so the page is read when the panel calls it. The
    // lambda holds the store itself and not this window, and the store reference stays good after
    // this method returns.
    m_panel = new MailAIPanel([&store] { return mailPageText(store); }, m_ai);
    m_panel->setMinimumWidth(280);
    m_panel->setMaximumWidth(480);
    m_split->addWidget(m_panel);
    // The panel opens at 340 pixels, between its limits of 280 and 480, and the page gets the
    // rest: 760 in a window 1100 wide, 420 at the minimum width of 760.
    m_split->setSizes({width() - 340, 340});
}

void MailWindow::openSheet(const std::optional<MailAccount> &account)
{
    // The two add buttons pass no account, while a tab's Edit entry passes the account to change.
    MailAccountSheet::open(m_store, account, this);
}

MailAIPanel *MailWindow::assistantPanel() const
{
    return m_panel.data();
}
