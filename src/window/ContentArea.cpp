/*
 * Keeps one stacked page visible per pane and swaps it as the BrowserState changes. The
 * constructor builds the placeholders, the empty page and the browser content up front, while the
 * mail and remote views are made on demand in choose(). The state's change signals run choose(),
 * which asks pageFor() for the page, records it in m_page, prepares the matching widget and raises
 * it. focusContent() relies on m_page and the stack agreeing, so choose() calls it last.
 */
#include "window/ContentArea.h"

#include "browser/BrowserState.h"
#include "mail/InlineMailView.h"
#include "mail/MailViewHooks.h"
#include "remotebrowser/RemoteBrowserView.h"
#include "window/BrowserContent.h"
#include "widgets/ContentUnavailableView.h"
#include "window/EmptyFolderView.h"
#include "browser/WindowTitles.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

ContentArea::ContentArea(BrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    m_stack = new QStackedWidget;
    m_mail = new ContentUnavailableView;
    m_remote = new ContentUnavailableView;
    m_error = new ContentUnavailableView;
    m_empty = new EmptyFolderView(state);
    m_content = new BrowserContent(state);
    m_stack->addWidget(m_mail);
    m_stack->addWidget(m_remote);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // pageFor() does not read the filter; its signal is in the list because choose() also
    // refreshes the empty page, whose text depends on it.
    for (auto changed : {&BrowserState::mailAccountChanged, &BrowserState::remoteChanged,
                         &BrowserState::loadErrorChanged, &BrowserState::itemsChanged, &BrowserState::loadingChanged,
                         &BrowserState::viewModeChanged, &BrowserState::filterChanged})
        connect(&state, changed, this, &ContentArea::choose);
    // No signal has fired yet, so the first page has to be picked here.
    choose();
}

ContentArea::Page ContentArea::pageFor(const BrowserState &state)
{
    if (state.mailAccount())
        return Page::mail;
    if (state.remote())
        return Page::remote;
    if (state.loadError())
        return Page::error;
    if (state.items().isEmpty() && !state.loading() && state.viewMode() != ViewMode::columns)
        return Page::empty;
    return Page::content;
}

void ContentArea::focusContent()
{
    // While BrowserContent has no view, the stack's current widget takes the focus instead.
    QWidget *shown = m_page == Page::content && m_content->view() ? m_content->view() : m_stack->currentWidget();
    // The remote view hands focus to its table. The remote page can also be showing its
    // placeholder, hence the comparison with the widget shown.
    if (m_page == Page::remote && m_remoteView && shown == m_remoteView)
        shown = m_remoteView->table();
    shown->setFocus(Qt::OtherFocusReason);
}

void ContentArea::choose()
{
    // Read before anything is switched, because hiding or removing the focused page moves the
    // focus and the answer would be lost.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_page = pageFor(m_state);
    // A pane that leaves its ssh folder lets go of its model with the view.
    if (m_remoteView && m_remoteView->remote() != m_state.remote()) {
        // Deferred deletion lets a handler of the old view that is still running finish; clearing
        // the pointer below makes the remote case build a fresh view.
        m_remoteView->deleteLater();
        m_stack->removeWidget(m_remoteView);
        m_remoteView = nullptr;
    }
    switch (m_page) {
    case Page::mail:
        // Both hooks are needed. Until they are set the placeholder shows and a later choose()
        // tries again; once made, the view is kept for later visits.
        if (!m_mailView && MailViewHooks::shared().store && MailViewHooks::shared().ai) {
            m_mailView = new InlineMailView(m_state, *MailViewHooks::shared().store, *MailViewHooks::shared().ai);
            m_stack->addWidget(m_mailView);
        }
        if (m_mailView) {
            m_stack->setCurrentWidget(m_mailView);
            break;
        }
        m_mail->setContent(browserTitle(m_state), {QStringLiteral("mail-unread"), QStringLiteral("mail-send-symbolic")});
        m_stack->setCurrentWidget(m_mail);
        break;
    case Page::remote:
        if (auto folder = std::dynamic_pointer_cast<RemoteFolderModel>(m_state.remote())) {
            if (!m_remoteView || m_remoteView->remote() != folder) {
                delete m_remoteView;
                m_remoteView = new RemoteBrowserView(folder, m_state);
                m_stack->addWidget(m_remoteView);
            }
            m_stack->setCurrentWidget(m_remoteView);
            break;
        }
        m_remote->setContent(browserTitle(m_state), {QStringLiteral("network-server"), QStringLiteral("network-server-symbolic")},
                       browserSubtitle(m_state));
        m_stack->setCurrentWidget(m_remote);
        break;
    case Page::error:
        // The sentence already says what is wrong, including a missing permission; there is
        // no privacy setting on Linux to send the person to.
        m_error->setContent(QStringLiteral("Can't open this folder"),
                      {QStringLiteral("system-lock-screen-symbolic"), QStringLiteral("dialog-error-symbolic"),
                       QStringLiteral("dialog-error")},
                      *m_state.loadError());
        m_stack->setCurrentWidget(m_error);
        break;
    case Page::empty:
        m_empty->refresh();
        m_stack->setCurrentWidget(m_empty);
        break;
    case Page::content:
        m_stack->setCurrentWidget(m_content);
        break;
    }
    if (hadFocus)
        focusContent();
}
