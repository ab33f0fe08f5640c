#pragma once

#include "mail/MailAccount.h"

#include <QHash>
#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>

class AISettings;
class ContentUnavailableView;
class MailAIPanel;
class MailAttachBanner;
class MailHostView;
class MailStore;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QToolButton;

// One account's tab in the Mail window: the service's symbol, the name, the unread badge and
// a spinner while the page loads. A click selects the account; the context menu edits,
// composes, opens the address in the browser and removes. Main thread.
class MailTab : public QWidget
{
    Q_OBJECT

public:
    MailTab(MailStore &store, const MailAccount &account, int index, QWidget *parent = nullptr);

    QUuid accountId() const { return m_account.id; }
    bool isSelected() const;
    QString badgeText() const;
    QString nameText() const;
    bool showsSpinner() const;
    void refresh();

Q_SIGNALS:
    void editRequested(const MailAccount &account);
    void removeRequested(const MailAccount &account);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    MailStore &m_store;
    MailAccount m_account;
    QLabel *m_name = nullptr;
    QLabel *m_badge = nullptr;
    QProgressBar *m_spinner = nullptr;
};

// The Mail window: a row of account tabs over the selected account's page, a toolbar for the
// page (Back, Inbox, Reload, Compose, the assistant), the attachment notice, and the sheets
// that add and edit accounts. It keeps no mail state: the store has the accounts, the
// selection and the web views. Only the selected account's page is asked for, and only
// while the window is shown; the store keeps the few used last loaded while hidden, so
// switching back to one of them does not reload it, and lets go of older ones (their tabs
// keep the last count). Until the launch's sign-in check is done it shows "Opening mail…"
// and makes no web view. A line under the tabs says when the store could not take every
// account. Ctrl+Shift+1 to Ctrl+Shift+9 select the first nine tabs. Main thread.
class MailWindow : public QWidget
{
    Q_OBJECT

public:
    MailWindow(MailStore &store, AISettings &ai, QWidget *parent = nullptr);
    ~MailWindow() override;

    enum class Area { empty, opening, pages };
    Area area() const;
    QList<MailTab *> tabs() const;
    // The host showing `id`'s page; null when the account has none yet.
    MailHostView *host(const QUuid &id) const;
    QWidget *currentPage() const;
    MailAttachBanner *banner() const { return m_banner; }
    QToolButton *composeButton() const { return m_compose; }
    MailAIPanel *assistantPanel() const;
    QString pageTitle() const;
    // The line under the tabs; empty when it is hidden.
    QString noteText() const;

    void goBack();
    void reload();
    void showInbox();
    void toggleAssistant();
    // The add sheet (`account` none) or the edit sheet.
    void openSheet(const std::optional<MailAccount> &account);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildTabs();
    void refreshArea();
    void refreshChrome();
    void select(int index);

    MailStore &m_store;
    AISettings &m_ai;
    QHBoxLayout *m_tabRow = nullptr;
    QList<QPointer<MailTab>> m_tabs;
    MailAttachBanner *m_banner = nullptr;
    QSplitter *m_split = nullptr;
    QStackedWidget *m_area = nullptr;
    ContentUnavailableView *m_empty = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_opening = nullptr;
    // Hosts of the accounts that have a page; each goes with its page.
    QHash<QUuid, MailHostView *> m_hosts;
    QLabel *m_note = nullptr;
    QToolButton *m_compose = nullptr;
    QLabel *m_title = nullptr;
    QPointer<MailAIPanel> m_panel;
};
