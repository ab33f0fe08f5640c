#pragma once

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

class MailStore;

// One account's page: asks the store about link clicks, new windows and file choosers.
class MailPage : public QWebEnginePage
{
    Q_OBJECT

public:
    MailPage(MailStore &store, const QUuid &accountId, QWebEngineProfile *profile, QObject *parent);
    QUuid accountId() const { return m_accountId; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    MailStore &m_store;
    QUuid m_accountId;
};

// One account's web view, made and owned by the store and kept while it is on screen or
// among the few used last; hosts (MailHostView) borrow it, so a page moves between the Mail
// window and browser tabs without reloading.
class MailWebView : public QWebEngineView
{
    Q_OBJECT

public:
    MailWebView(MailStore &store, const QUuid &accountId, QWebEngineProfile *profile);
    QUuid accountId() const { return m_accountId; }
    MailPage *mailPage() const { return m_page; }

    // Loads the address and stops it when it is still loading after loadTimeoutMs.
    void loadWithTimeout(const QUrl &url);
    static constexpr int loadTimeoutMs = 60 * 1000;

private:
    QUuid m_accountId;
    MailPage *m_page;
    QTimer m_loadTimeout;
};

// Shows an account's web view. Several hosts may want the one view (the Mail window, each
// browser tab on the account): the host that entered a window last holds it, and a host
// updated while the view is on screen elsewhere leaves it there.
class MailHostView : public QWidget
{
    Q_OBJECT

public:
    explicit MailHostView(QWidget *parent = nullptr);
    // Hands the view back to the store (unparented, hidden) rather than deleting it.
    ~MailHostView() override;

    // The view this host shows (null for none). Takes it at once unless it is on screen in
    // another host.
    void setWebView(MailWebView *view);
    MailWebView *webView() const { return m_webView; }
    // Takes the view into this host (from wherever it is).
    void attach();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<MailWebView> m_webView;
};
