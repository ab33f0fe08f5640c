/*
 * Ties an account's page and view to the store and lets several hosts share the one view. The page
 * decides nothing itself: link clicks, new windows and file choosers go to the store, the first
 * two along with the view, which the page finds as its own parent. A window request gets a
 * throwaway page that hands over its first address and deletes itself. Hosts pass the view on by
 * reparenting it, and let go only of a view that is still their child.
 */
#include "mail/MailWebView.h"

#include "mail/MailStore.h"

#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>

namespace {

// The page a new-window request gets: it never loads anything. Its first navigation tells
// where the window wanted to go; the store decides, and the page goes away.
class WindowCatcher : public QWebEnginePage
{
public:
    WindowCatcher(MailStore &store, MailWebView *origin, QWebEngineProfile *profile)
        : QWebEnginePage(profile, origin), m_store(store), m_origin(origin)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // deleteLater keeps this page alive until the event loop runs, so a second navigation can
        // still arrive; only the first address reaches the store.
        if (!m_decided && m_origin) {
            m_decided = true;
            m_store.openWindowRequest(m_origin, url);
        }
        // The engine is still inside a call on this page, so a plain delete would pull the page
        // out from under it.
        deleteLater();
        return false;
    }

private:
    MailStore &m_store;
    QPointer<MailWebView> m_origin;
    bool m_decided = false;
};

} // namespace

MailPage::MailPage(MailStore &store, const QUuid &accountId, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_store(store), m_accountId(accountId)
{
}

bool MailPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return m_store.navigationActionPolicy(qobject_cast<MailWebView *>(parent()), url,
                                          type == NavigationTypeLinkClicked, isMainFrame);
}

QWebEnginePage *MailPage::createWindow(WebWindowType)
{
    auto *origin = qobject_cast<MailWebView *>(parent());
    if (!origin)
        return nullptr;
    return new WindowCatcher(m_store, origin, profile());
}

QStringList MailPage::chooseFiles(FileSelectionMode mode, const QStringList &, const QStringList &)
{
    return m_store.filesForOpenPanel(mode == FileSelectOpenMultiple, false);
}

MailWebView::MailWebView(MailStore &store, const QUuid &accountId, QWebEngineProfile *profile)
    : m_accountId(accountId), m_page(new MailPage(store, accountId, profile, this))
{
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    m_page->setBackgroundColor(Qt::transparent);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.accept(); });
    setPage(m_page);

    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(loadTimeoutMs);
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] { stop(); });
    connect(m_page, &QWebEnginePage::loadFinished, &m_loadTimeout, &QTimer::stop);
}

void MailWebView::loadWithTimeout(const QUrl &url)
{
    // Starting a running timer restarts it, so a second address gets its own full 60 seconds.
    m_loadTimeout.start();
    load(url);
}

MailHostView::MailHostView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

MailHostView::~MailHostView()
{
    // Another host may have taken the view since. One still parented here must be unparented
    // first, or QWidget's destructor would delete it as a child.
    if (m_webView && m_webView->parentWidget() == this) {
        m_webView->hide();
        m_webView->setParent(nullptr);
    }
}

void MailHostView::setWebView(MailWebView *view)
{
    if (m_webView && m_webView != view && m_webView->parentWidget() == this) {
        m_webView->hide();
        m_webView->setParent(nullptr);
    }
    m_webView = view;
    if (!view || view->parentWidget() == this)
        return;
    // A view on screen in another host stays there; m_webView already remembers it, so this host's
    // next showEvent takes it.
    if (view->parentWidget() && view->parentWidget()->isVisible())
        return;
    attach();
}

void MailHostView::attach()
{
    if (!m_webView || m_webView->parentWidget() == this)
        return;
    if (QWidget *previous = m_webView->parentWidget())
        previous->layout() ? previous->layout()->removeWidget(m_webView) : void();
    // setParent hides a widget, hence the show() below.
    m_webView->setParent(this);
    layout()->addWidget(m_webView);
    m_webView->show();
}

void MailHostView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}
