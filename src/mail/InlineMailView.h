#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class AISettings;
class BrowserState;
class ContentUnavailableView;
class MailAIPanel;
class MailAttachBanner;
class MailHostView;
class MailStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// A web-mail account inside a browser tab, in place of the pane's files while the pane's
// `mailAccount` is set: a toolbar for the page, the attachment notice, the account's one
// cached page (the same page and sign-in as in the Mail window: showing it here takes it
// from there without a reload) and the assistant on demand. Showing an account selects it
// in the store. An id of no account (a removed one, or "Set Up Mail") shows the empty state,
// from which an account is added (and then shown here) or Dorvane's are imported. Until the
// launch's sign-in check is done it shows "Opening <name>…" and makes no web view; after it,
// the page is asked for only while the view is on screen. Main thread; the state outlives it.
class InlineMailView : public QWidget
{
    Q_OBJECT

public:
    InlineMailView(BrowserState &state, MailStore &store, AISettings &ai, QWidget *parent = nullptr);

    enum class Shown { empty, opening, page };
    Shown shown() const;
    QUuid accountId() const { return m_id; }
    MailHostView *host() const { return m_host; }
    ContentUnavailableView *emptyState() const { return m_empty; }
    QString openingText() const;
    QString nameText() const;
    QString titleText() const;
    QToolButton *composeButton() const { return m_compose; }
    QPushButton *importButton() const { return m_import; }
    QString importNote() const;
    MailAIPanel *assistantPanel() const;

    void toggleAssistant();
    void addAccount();
    void importFromDorvane();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void refresh();

    BrowserState &m_state;
    MailStore &m_store;
    AISettings &m_ai;
    QUuid m_id;
    QStackedWidget *m_pages = nullptr;
    // The account's page.
    QWidget *m_accountPage = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_title = nullptr;
    QProgressBar *m_loading = nullptr;
    QToolButton *m_compose = nullptr;
    QStackedWidget *m_web = nullptr;
    QLabel *m_opening = nullptr;
    MailHostView *m_host = nullptr;
    QWidget *m_row = nullptr;
    QPointer<MailAIPanel> m_panel;
    // The empty state.
    QWidget *m_emptyPage = nullptr;
    ContentUnavailableView *m_empty = nullptr;
    QPushButton *m_import = nullptr;
    QLabel *m_importNote = nullptr;
};
