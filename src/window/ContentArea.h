#pragma once

#include <QPointer>
#include <QWidget>

class BrowserContent;
class BrowserState;
class ContentUnavailableView;
class EmptyFolderView;
class InlineMailView;
class QStackedWidget;
class RemoteBrowserView;

// What fills a pane, the first that applies:
//   1. a mail account (`mailAccount` set): the mail view;
//   2. a remote host (`remote` set): the remote browser;
//   3. a load error: "Can't open this folder" with the error's sentence;
//   4. no items, not loading, and a view mode other than columns: "Empty" (no filter) or
//      "No matches" (a filter), over a layer that takes pastes and drops;
//   5. otherwise BrowserContent, the view of the pane's view mode.
// A folder still loading shows its view, not the empty state; the columns view shows an
// empty folder as columns. Re-chosen whenever one of those properties changes.
//
// The mail view is the inline mail view on the store the program installed (MailViewHooks),
// made the first time the pane shows mail; without one it is a plain placeholder. A remote
// that is no ssh folder model shows a placeholder too. Main thread;
// the state outlives the area.
class ContentArea : public QWidget
{
    Q_OBJECT

public:
    enum class Page { mail, remote, error, empty, content };

    explicit ContentArea(BrowserState &state, QWidget *parent = nullptr);

    Page page() const { return m_page; }
    ContentUnavailableView *errorView() const { return m_error; }
    EmptyFolderView *emptyView() const { return m_empty; }
    BrowserContent *content() const { return m_content; }
    // The remote browser of the pane's ssh folder; null while the pane shows none.
    RemoteBrowserView *remoteView() const { return m_remoteView; }
    // The inline mail view; null until the pane first shows mail with a store installed.
    InlineMailView *mailView() const { return m_mailView; }

    // Gives the keyboard to what is shown: the view, the empty state, or the message.
    void focusContent();

    // The page for the state as it is now.
    static Page pageFor(const BrowserState &state);

private:
    void choose();

    BrowserState &m_state;
    Page m_page = Page::content;
    QStackedWidget *m_stack = nullptr;
    ContentUnavailableView *m_mail = nullptr;
    InlineMailView *m_mailView = nullptr;
    ContentUnavailableView *m_remote = nullptr;
    RemoteBrowserView *m_remoteView = nullptr;
    ContentUnavailableView *m_error = nullptr;
    EmptyFolderView *m_empty = nullptr;
    BrowserContent *m_content = nullptr;
};
