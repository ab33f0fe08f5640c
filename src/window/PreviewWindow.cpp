/*
 * Shows one item of a list at a time in a tool window: a header, a stack with one page per sort of
 * content, and a note below. setItems(), step() and showPdfPage() choose what to show and lead to
 * load(), which starts the panel's loader and watches its future. Results pass through take() to
 * display(), which fills a page and switches the stack to it. A ticket raised by each load keeps
 * answers and timers of earlier loads out. Hiding the window forgets the loaded item, so the
 * panel's next setItems() and present() start from a new read.
 */
#include "window/PreviewWindow.h"

#include "core/Formatters.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainLabel.h"
#include "window/MediaPreview.h"
#include "window/PreviewPanel.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// A picture drawn as large as it fits, never enlarged, centred on the window's background.
class PreviewImageView : public QWidget
{
public:
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(12, 12, -12, -12);
        // The image holds device pixels; shown at its own size unless it does not fit.
        const QSizeF natural = QSizeF(m_image.size()) / devicePixelRatioF();
        QSizeF size = natural;
        // Only shrinks. At a device pixel ratio of 2 a 1600 x 1200 image is naturally 800 x 600;
        // in an area of 736 x 576 it becomes 736 x 552.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(area).center());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// Links and pictures in a Markdown file are never followed or read, and HTML in it is shown
// as written. A picture needs an answer that is not empty: on an empty one the document reads
// the file itself (![](/dev/zero) would read forever).
class MarkdownView : public QTextBrowser
{
public:
    MarkdownView()
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        // Gives the same blank image as loadResource() below, so the document gets a real picture
        // whichever of the two it asks.
        document()->setResourceProvider([](const QUrl &) { return QVariant(unreadPicture()); });
    }

    void showMarkdown(const QString &text)
    {
        // markup: Markdown without HTML, its pictures never read
        document()->setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                      | QTextDocument::MarkdownNoHTML));
    }

protected:
    QVariant loadResource(int, const QUrl &) override { return unreadPicture(); }

private:
    static QImage unreadPicture()
    {
        QImage blank(1, 1, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so the single one is cleared before use.
        blank.fill(Qt::transparent);
        return blank;
    }
};

namespace {

const QStringList previousIcon = {QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")};
const QStringList nextIcon = {QStringLiteral("go-next-symbolic"), QStringLiteral("go-next")};

} // namespace

PreviewWindow::PreviewWindow(PreviewPanel &panel)
    : QWidget(nullptr, Qt::Tool)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("previewPanel"));
    setWindowTitle(QStringLiteral("Preview"));
    // The window itself can hold the keyboard, so keys arrive in keyPressEvent, which offers them
    // to the panel first.
    setFocusPolicy(Qt::StrongFocus);
    resize(760, 600);

    m_title = new PlainLabel;
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(80);
    m_counter = new PlainLabel;
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    m_previous = new FlatToolButton(previousIcon, QStringLiteral("Previous item (Left)"));
    m_next = new FlatToolButton(nextIcon, QStringLiteral("Next item (Right)"));
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 6);
    header->setSpacing(6);
    header->addWidget(m_previous);
    header->addWidget(m_next);
    header->addWidget(m_title, 1);
    header->addWidget(m_counter);

    // Left empty, so nothing of the former item is seen while the next one is read.
    m_loading = new QWidget;

    m_picture = new PreviewImageView;

    m_pdf = new QWidget;
    m_pdfPage = new PreviewImageView;
    m_pagePrevious = new FlatToolButton(previousIcon, QStringLiteral("Previous page (Page Up)"));
    m_pageNext = new FlatToolButton(nextIcon, QStringLiteral("Next page (Page Down)"));
    m_pageLabel = new PlainLabel;
    connect(m_pagePrevious, &QToolButton::clicked, this, [this] {
        // Nothing is shown while another item loads, so there is no page to count from;
        // showPdfPage() checks the range.
        if (m_shown)
            showPdfPage(m_shown->page - 1);
    });
    connect(m_pageNext, &QToolButton::clicked, this, [this] {
        if (m_shown)
            showPdfPage(m_shown->page + 1);
    });
    auto *pageRow = new QHBoxLayout;
    pageRow->addStretch(1);
    pageRow->addWidget(m_pagePrevious);
    pageRow->addWidget(m_pageLabel);
    pageRow->addWidget(m_pageNext);
    pageRow->addStretch(1);
    auto *pdfLayout = new QVBoxLayout(m_pdf);
    pdfLayout->setContentsMargins(0, 0, 0, 6);
    pdfLayout->addWidget(m_pdfPage, 1);
    pdfLayout->addLayout(pageRow);

    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_markdown = new MarkdownView;
    for (QAbstractScrollArea *view : {static_cast<QAbstractScrollArea *>(m_text), static_cast<QAbstractScrollArea *>(m_markdown)}) {
        view->setFocusPolicy(Qt::NoFocus);
        view->setFrameShape(QFrame::NoFrame);
    }

    m_facts = new QWidget;
    m_factsIcon = new PlainLabel;
    m_factsIcon->setAlignment(Qt::AlignCenter);
    m_factsName = new PlainLabel;
    m_factsName->setFont(bold);
    m_factsName->setTextFormat(Qt::PlainText);
    m_factsKind = new PlainLabel;
    m_factsKind->setTextFormat(Qt::PlainText);
    m_factsDetail = new PlainLabel;
    m_factsDetail->setTextFormat(Qt::PlainText);
    m_factsDetail->setWordWrap(true);
    auto *factsLayout = new QVBoxLayout(m_facts);
    factsLayout->addStretch(1);
    factsLayout->addWidget(m_factsIcon);
    for (QLabel *label : {m_factsName, m_factsKind, m_factsDetail}) {
        label->setAlignment(Qt::AlignCenter);
        factsLayout->addWidget(label);
    }
    factsLayout->addStretch(1);

    m_stack = new QStackedWidget;
    // The order of adding has to match the values of Page, because setPage() uses them as stack
    // indexes. A page added here needs its place in both.
    for (QWidget *page : {m_loading, static_cast<QWidget *>(m_picture), m_pdf, static_cast<QWidget *>(m_text),
                          static_cast<QWidget *>(m_markdown)})
        m_stack->addWidget(page);
    m_stack->addWidget(new QWidget); // the media page's place until the first player is made
    m_stack->addWidget(m_facts);

    m_textNote = new PlainLabel(QStringLiteral("Showing the first 1 MB of this file."));
    m_textNote->setForegroundRole(QPalette::PlaceholderText);
    m_textNote->setContentsMargins(10, 4, 10, 4);
    m_textNote->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_textNote);
    setPage(Page::loading);
    updateHeader();
}

PreviewWindow::~PreviewWindow()
{
    // Cancels a read that is still running; destroying the watcher as a child would not cancel it.
    stopLoading();
}

void PreviewWindow::setItems(const QStringList &items, int index)
{
    m_items = items;
    // For an empty list the upper bound is raised from -1 to 0, as std::clamp needs a high end not
    // below the low one. Index 5 in a list of 3 becomes 2.
    m_index = std::clamp(index, 0, std::max(0, int(items.size()) - 1));
    updateHeader();
    // A new list around the same item changes only the header: the content stays, with its scroll
    // position or PDF page, and playing media is not interrupted.
    if (currentPath() != m_loadedPath)
        load(0);
}

void PreviewWindow::present(QWidget *near)
{
    if (near) {
        // Kept above the browser window by the window manager; placed over its middle.
        QWidget *browser = near->window();
        // windowHandle() is null until the native window exists, so it is created early to take
        // the transient parent before show().
        if (!windowHandle())
            create();
        if (browser->windowHandle())
            windowHandle()->setTransientParent(browser->windowHandle());
        QRect frame = rect();
        frame.moveCenter(browser->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewWindow::step(int delta)
{
    if (m_items.size() < 2)
        return;
    const int count = int(m_items.size());
    // In C++ the remainder of a negative number is negative, so the count is added before the
    // second remainder. With 3 items, stepping back from 0 gives (-1 + 3) % 3 = 2, and stepping on
    // from 2 gives 0: the list wraps at both ends.
    m_index = ((m_index + delta) % count + count) % count;
    updateHeader();
    load(0);
}

void PreviewWindow::showPdfPage(int page)
{
    // Pages count from 0, so a PDF of 3 pages accepts 0 to 2. The buttons and keys pass page - 1
    // or page + 1 unchecked and rely on this test at both ends.
    if (!m_shown || m_shown->kind != PreviewKind::pdf || page < 0 || page >= m_shown->pageCount || page == m_shown->page)
        return;
    load(page);
}

QString PreviewWindow::factsDetail() const
{
    return m_factsDetail->text();
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // The panel decides first: it closes on Space and Escape and sends arrows on to the pane. It
    // declines a plain Left or Right when there are two or more items, which is how those reach
    // the switch below.
    if (m_panel.handlePanelKey(*event))
        return;
    // Arrows on the numeric keypad carry KeypadModifier and still count as bare.
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (bare && m_items.size() >= 2) {
            step(event->key() == Qt::Key_Left ? -1 : 1);
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int delta = event->key() == Qt::Key_PageUp ? -1 : 1;
        if (m_page == Page::pdf && m_shown) {
            showPdfPage(m_shown->page + delta);
            return;
        }
        // The text pages never take the keyboard; the panel scrolls them.
        if (m_page == Page::text || m_page == Page::markdown) {
            auto *view = m_page == Page::text ? static_cast<QAbstractScrollArea *>(m_text)
                                              : static_cast<QAbstractScrollArea *>(m_markdown);
            QScrollBar *bar = view->verticalScrollBar();
            // The scroll bar keeps the value in its range: with a page step of 400, Page Up from
            // 500 goes to 100 and the next one stops at 0.
            bar->setValue(bar->value() + delta * bar->pageStep());
            return;
        }
        break;
    }
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    // The window's own close button (the panel hides it, it never closes it).
    QWidget::closeEvent(event);
    // Closing only hides the window, which stays for the next preview; the panel drops its owner
    // and clears that pane's preview.
    m_panel.panelWillClose();
}

void PreviewWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising; the item stays
    // loaded for when the window returns.
    if (event->spontaneous())
        return;
    // Nothing plays or counts behind a hidden panel; the next show reads the item afresh.
    stopLoading();
    if (m_media)
        m_media->clear();
    // With the loaded path empty, setItems() sees a difference even for the item shown last, and
    // so calls load() again.
    m_loadedPath.clear();
    m_shown.reset();
    setPage(Page::loading);
}

void PreviewWindow::load(int pdfPage)
{
    stopLoading();
    const int ticket = ++m_ticket;
    const QString path = currentPath();
    // Has to be worked out before m_loadedPath is overwritten. It also asks for a shown answer, so
    // a repeated load of an item that has shown nothing yet starts from the loading page.
    const bool samePath = path == m_loadedPath && m_shown;
    m_loadedPath = path;
    if (path.isEmpty())
        return;
    // Another page of the same PDF keeps the page shown until the new one is drawn.
    if (!samePath) {
        m_shown.reset();
        setPage(Page::loading);
        if (m_media)
            m_media->clear();
    }
    auto *watcher = new QFutureWatcher<PreviewData>(this);
    m_watcher = watcher;
    // Listens for each result instead of the end of the future, so a loader that reports several,
    // such as a folder before and after its count, updates the page each time.
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher, ticket](int at) {
        take(ticket, watcher->resultAt(at));
    });
    // The receiver is the watcher itself, so the disconnect in stopLoading() leaves this
    // connection alone and an abandoned watcher still deletes itself once its future finishes.
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Set after the connections are made, so no result of a future that is already finished is
    // missed.
    watcher->setFuture(m_panel.loader()(PreviewRequest{path, pixels(), pdfPage}));
    // A disk that stopped answering leaves the load waiting: the person hears so, and the
    // answer still shows should it come.
    QTimer::singleShot(m_patienceMs, this, [this, ticket] {
        if (ticket != m_ticket || m_shown || m_page != Page::loading)
            return;
        // Goes to showFacts() and not through display(), so m_shown stays empty and this notice
        // does not count as an answer.
        PreviewData waiting;
        waiting.path = currentPath();
        waiting.problem = QStringLiteral("“%1” is taking too long to read.").arg(FileNames::shown(itemName(waiting.path)));
        showFacts(waiting);
        Q_EMIT shownChanged();
    });
}

void PreviewWindow::take(int ticket, const PreviewData &data)
{
    // The ticket refuses answers of an earlier load even for the same path, such as page 2 of a
    // PDF after page 3 was asked for; the path check refuses an answer that names another item.
    if (ticket != m_ticket || data.path != currentPath())
        return;
    display(data);
}

void PreviewWindow::display(const PreviewData &data)
{
    m_shown = data;
    // Hidden first, as only the text and Markdown cases show it again; it would otherwise stay
    // under a picture that follows a long text.
    m_textNote->setVisible(false);
    // A problem goes before the kind, so the content fields of a failed read are not used.
    if (!data.problem.isEmpty()) {
        showFacts(data);
        Q_EMIT shownChanged();
        return;
    }
    switch (data.kind) {
    case PreviewKind::image:
        m_picture->setImage(data.image);
        setPage(Page::picture);
        break;
    case PreviewKind::pdf:
        m_pdfPage->setImage(data.image);
        // Page 0 of 5 reads "Page 1 of 5" with the previous button off; on page 4 the next button
        // is off, since 4 + 1 is not below 5.
        m_pageLabel->setText(QStringLiteral("Page %1 of %2").arg(data.page + 1).arg(data.pageCount));
        m_pagePrevious->setEnabled(data.page > 0);
        m_pageNext->setEnabled(data.page + 1 < data.pageCount);
        setPage(Page::pdf);
        break;
    case PreviewKind::text:
        m_text->setPlainText(data.text);
        m_textNote->setVisible(data.textTruncated);
        setPage(Page::text);
        break;
    case PreviewKind::markdown:
        static_cast<MarkdownView *>(m_markdown)->showMarkdown(data.text);
        m_textNote->setVisible(data.textTruncated);
        setPage(Page::markdown);
        break;
    case PreviewKind::audio:
    case PreviewKind::video:
        if (!m_media) {
            m_media = new MediaPreview;
            // The player takes the placeholder's index. Inserting moves the placeholder and the
            // facts page up by one, and removing the placeholder moves the facts page back, so the
            // Page values still fit. removeWidget() does not delete, hence the delete.
            QWidget *place = m_stack->widget(int(Page::media));
            m_stack->insertWidget(int(Page::media), m_media);
            m_stack->removeWidget(place);
            delete place;
        }
        m_media->setItem(data.path, data.kind == PreviewKind::video, data.image, data.media, factsLine(data));
        setPage(Page::media);
        break;
    case PreviewKind::folder:
    case PreviewKind::other:
        showFacts(data);
        break;
    }
    Q_EMIT shownChanged();
}

QString PreviewWindow::factsLine(const PreviewData &data)
{
    QString kind = data.typeName;
    // Tests whether a size is present, not its value: a size of 0 is still written, and an item
    // without one gets its type name alone.
    if (data.size)
        kind += QStringLiteral(" — ") + byteFormatter().string(*data.size);
    return kind;
}

void PreviewWindow::showFacts(const PreviewData &data)
{
    const QIcon icon = IconCache::shared().icon(data.path);
    m_factsIcon->setPixmap(icon.pixmap(128, 128));
    m_factsName->setText(itemName(data.path));
    m_factsKind->setText(factsLine(data));
    // A problem wins over the folder's summary. A folder without its count shows "Counting…" until
    // a later result brings it, and other kinds clear what the label held before.
    if (!data.problem.isEmpty())
        m_factsDetail->setText(data.problem);
    else if (data.kind == PreviewKind::folder)
        m_factsDetail->setText(data.folder ? PreviewContent::folderSummary(*data.folder) : QStringLiteral("Counting…"));
    else
        m_factsDetail->clear();
    setPage(Page::facts);
}

void PreviewWindow::setPage(Page page)
{
    m_page = page;
    m_stack->setCurrentIndex(int(page));
}

void PreviewWindow::updateHeader()
{
    const QString path = currentPath();
    m_title->setText(path.isEmpty() ? QString() : itemName(path));
    setWindowTitle(path.isEmpty() ? QStringLiteral("Preview") : FileNames::shown(itemName(path)));
    const bool several = m_items.size() >= 2;
    // The index counts from 0, so the first of 3 items reads "1 of 3"; a single item has neither
    // counter nor step buttons.
    m_counter->setText(several ? QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_items.size()) : QString());
    m_previous->setVisible(several);
    m_next->setVisible(several);
}

void PreviewWindow::stopLoading()
{
    // Also null after a load that ran to its end, whose watcher has deleted itself.
    if (!m_watcher)
        return;
    // Disconnected before cancelling, so that no result still on its way reaches take().
    m_watcher->disconnect(this);
    m_watcher->future().cancel();
    m_watcher.clear();
}

int PreviewWindow::pixels() const
{
    // The longer side in device pixels, taken from at least 760 x 600 because the stack may not be
    // laid out yet. At a ratio of 2 that minimum gives 1520, while a stack 2560 wide would give
    // 5120 and is held to 4096.
    const QSize area = m_stack->size().expandedTo(QSize(760, 600));
    return std::min(4096, int(std::max(area.width(), area.height()) * devicePixelRatioF()));
}
