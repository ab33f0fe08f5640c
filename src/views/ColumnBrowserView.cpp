/*
 * Paints a folder path as side-by-side columns and turns mouse, key and drop input into calls on
 * the shared BrowserState. A column's input handlers change no rows themselves: they set the
 * selection, focus or trail, and the state's signals come back to ColumnBrowserView, which
 * refreshes or repaints the columns. Each column holds a copy of its rows, taken in refresh(), and
 * painting, hit testing and drops all work from that copy. The number of columns follows the
 * trail, and the preview panel stands after the last of them. Row positions come from one stride,
 * rowHeight + rowGap, so rowRect, rowAt, the scroll range and paintEvent must change together.
 */
#include "views/ColumnBrowserView.h"

#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "core/DirCache.h"
#include "browser/FileClipboard.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "views/ColumnPreview.h"
#include "views/ArrowKeyNavigation.h"
#include "views/ContextMenu.h"
#include "views/FileDrops.h"
#include "views/TagDots.h"
#include "views/TreeIndent.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>

#include <algorithm>

using FileDrops::opensAsFolder;

namespace {

constexpr int inset = 5;      // highlights stand this far in from the column's edges
constexpr int iconSize = 16;

// The settings handed over with the pane's services win; a pane without any falls back to the
// shared ones.
Settings &paneSettings(const BrowserState &state)
{
    return state.services().settings ? *state.services().settings : Settings::shared();
}

} // namespace

// --- BrowserColumn -------------------------------------------------------------------------

BrowserColumn::BrowserColumn(BrowserState &state, int column, int width, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_state(state)
    , m_column(column)
{
    setObjectName(QStringLiteral("col%1").arg(column));
    setFixedWidth(width);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // One wheel or arrow step of the scroll bar is one row with its gap, 23 pixels.
    verticalScrollBar()->setSingleStep(rowHeight + rowGap);
    m_busy = new QProgressBar(viewport());
    // An equal minimum and maximum makes QProgressBar show a moving busy bar instead of a
    // percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 6);
    m_busy->hide();
    // Must come last: it shows and places m_busy, which has to exist by then.
    refresh();
}

// Takes a fresh copy of the rows and the error, then brings the busy bar, the scroll range and the
// picture in line with them. Call it whenever the listing behind this column may have changed; a
// plain repaint would go on showing the old copy.
void BrowserColumn::refresh()
{
    m_items = m_state.columnItems(m_column);
    m_error.reset();
    if (const std::optional<QString> folder = m_state.columnFolder(m_column)) {
        // Column 0 takes no error from the cache, so without rows it counts as loading.
        const auto error = m_state.dirs().errors().constFind(*folder);
        if (m_column > 0 && error != m_state.dirs().errors().constEnd())
            m_error = *error;
    }
    // isLoading() reads both m_items and m_error, so this has to follow their update.
    m_busy->setVisible(isLoading());
    placeStatus();
    updateScrollBar();
    viewport()->update();
}

// An error wins over the rows. An empty answer covers two cases, rows to paint and a listing still
// awaited, which isLoading() tells apart.
QString BrowserColumn::statusText() const
{
    if (m_error)
        return *m_error;
    if (m_items && m_items->isEmpty())
        return QStringLiteral("Empty");
    return {};
}

// Centres the busy bar in the viewport: at a width of 240 its left edge is (240 - 48) / 2 = 96. It
// has no layout, so each resize has to place it again.
void BrowserColumn::placeStatus()
{
    m_busy->move((viewport()->width() - m_busy->width()) / 2, (viewport()->height() - m_busy->height()) / 2);
}

void BrowserColumn::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeStatus();
    updateScrollBar();
}

// The range is what does not fit in the viewport. Ten rows need 2 * 4 + 10 * 23 = 238 pixels, so a
// viewport 200 high gives a maximum of 38; if everything fits, the maximum is 0. The range also
// limits a scroll position that has become too large after rows went away.
void BrowserColumn::updateScrollBar()
{
    const int rows = m_items ? int(m_items->size()) : 0;
    const int height = 2 * padding + rows * (rowHeight + rowGap);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

// Gives viewport coordinates, with the scroll position already taken off. Unscrolled, row 2 starts
// at 4 + 2 * 23 = 50. The row number is not checked against the list.
QRect BrowserColumn::rowRect(int row) const
{
    return QRect(inset, padding + row * (rowHeight + rowGap) - verticalScrollBar()->value(),
                 viewport()->width() - 2 * inset, rowHeight);
}

// The reverse of rowRect in height, but across the full width, so a click in the side inset still
// hits the row. The gap below a row belongs to none: unscrolled, y = 50 gives 46 / 23 = row 2,
// while y = 72 gives a remainder of 22 and no row.
std::optional<int> BrowserColumn::rowAt(const QPoint &point) const
{
    if (!m_items || point.x() < 0 || point.x() >= viewport()->width())
        return std::nullopt;
    const int y = point.y() + verticalScrollBar()->value() - padding;
    if (y < 0)
        return std::nullopt;
    const int row = y / (rowHeight + rowGap);
    // The first test catches points below the last row, the second those in the gap.
    if (row >= m_items->size() || y % (rowHeight + rowGap) >= rowHeight)
        return std::nullopt;
    return row;
}

// Does nothing if the rows are not listed or none is selected. Otherwise it moves only when the
// row is cut off, and leaves the padding as a margin. With a viewport of 200 at position 0, row 10
// spans 234 to 256, so the bar goes to 256 + 4 - 200 = 60.
void BrowserColumn::revealSelection()
{
    if (!m_items)
        return;
    const auto first = std::find_if(m_items->cbegin(), m_items->cend(),
                                    [this](const FileItem &item) { return m_state.selection().contains(item.path()); });
    if (first == m_items->cend())
        return;
    const int row = int(first - m_items->cbegin());
    const int top = padding + row * (rowHeight + rowGap);
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top - padding);
    else if (top + rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + rowHeight + padding - viewport()->height());
}

void BrowserColumn::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QString status = statusText();
    if (!status.isEmpty()) {
        QFont caption = font();
        // A font set in pixels reports a point size of -1; the floor of 7 keeps the caption's size
        // valid in that case too.
        caption.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
        painter.setFont(caption);
        QColor colour = palette().color(QPalette::Text);
        colour.setAlphaF(m_error ? 0.6 : 0.35);
        painter.setPen(colour);
        painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, status);
        return;
    }
    if (!m_items)
        return;
    const int stride = rowHeight + rowGap;
    // Turns the exposed strip into row numbers, so a long folder costs no more than its visible
    // part. Scrolled to 100 with a strip 200 high from the top, top is 96, first is 96 / 23 = 4
    // and last is 296 / 23 + 1 = 13. The clamps cover the top padding and the end of the list.
    const int top = verticalScrollBar()->value() + event->rect().top() - padding;
    const int first = std::max(0, top / stride);
    const int last = std::min(int(m_items->size()) - 1, (top + event->rect().height()) / stride + 1);
    for (int row = first; row <= last; ++row)
        paintRow(painter, row, rowRect(row));
}

// A row has three looks: the highlight colour when selected in the focused column, a faint grey
// when it is selected elsewhere or is the folder opened to the right, and no fill otherwise. The
// content is laid out from both ends, with the name taking what is left between.
void BrowserColumn::paintRow(QPainter &painter, int row, const QRect &rect)
{
    const FileItem &item = m_items->at(row);
    const QString path = item.path();
    const bool inSelection = m_state.selection().contains(path);
    const bool focused = m_state.columnFocus() == m_column;
    const bool selected = focused && inSelection;
    // Entry k of the trail is the folder opened from column k; the last column has no entry, hence
    // the size check.
    const bool onPath = m_column < m_state.columnTrail().size() && m_state.columnTrail().at(m_column) == path;
    const QPalette &colors = palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected || onPath || inSelection) {
        QColor fill = colors.color(QPalette::Highlight);
        if (!selected) {
            fill = colors.color(QPalette::Text);
            fill.setAlphaF(0.22 * 0.6);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, 5, 5);
    }
    const QRect content = rect.adjusted(8, 0, -8, 0);
    const QRect icon(content.left(), content.top() + (content.height() - iconSize) / 2, iconSize, iconSize);
    IconCache::shared().icon(item).paint(&painter, icon);
    // The right limit for the name moves left past each thing drawn: first the chevron, then the
    // tag dots. QRect's right() is the last pixel inside, which is why the + 1 appears when a left
    // edge is worked out from it.
    int right = content.right();
    if (opensAsFolder(item)) {
        const QRect chevron(right - TreeIndent::disclosureSize + 1, content.top() + (content.height() - TreeIndent::disclosureSize) / 2,
                            TreeIndent::disclosureSize, TreeIndent::disclosureSize);
        QPalette chevronColors = colors;
        if (selected)
            chevronColors.setColor(QPalette::Text, colors.color(QPalette::HighlightedText));
        TreeIndent::paintChevron(&painter, chevron, 0, chevronColors);
        right = chevron.left() - 2;
    }
    const int dots = TagDots::width(item.tags);
    if (dots) {
        TagDots::paint(&painter, QRect(right - dots + 1, content.top(), dots, content.height()), item.tags, colors);
        right -= dots + 2;
    }
    // The same face and size as the list's rows: switching views should not change the text.
    const QFont font = this->font();
    painter.setFont(font);
    QColor text = colors.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (item.isHidden)
        text.setAlphaF(0.55);
    painter.setPen(text);
    // In a column 240 wide, a row without chevron or dots has its icon at 13 to 28 and its content
    // ending at 226, so the name starts at 35 and gets 226 - 28 - 7 = 191 pixels. The floor of 0
    // covers rows whose dots leave no space.
    const QRect name(icon.right() + 7, content.top(), std::max(0, right - icon.right() - 7), content.height());
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(FileNames::shown(item.name), Qt::ElideMiddle, name.width()));
    painter.restore();
}

// Skips the call when the column already has the focus, so a repeated click sets nothing anew.
void BrowserColumn::focusColumn()
{
    if (m_state.columnFocus() != m_column)
        m_state.setColumnFocus(m_column);
}

// Keeps the first m_column entries of the trail, which leaves this column as the last one. With
// the trail a, b, c, a click in column 1 keeps a, and syncColumns then wants two columns.
void BrowserColumn::backgroundClick()
{
    focusColumn();
    m_state.setSelection({});
    m_state.setColumnTrail(m_state.columnTrail().mid(0, m_column));
}

// Other buttons are accepted and otherwise ignored, since the menu comes through contextMenuEvent.
// The pressed path is kept rather than the row number, because a refresh can replace the rows
// before a drag begins.
void BrowserColumn::mousePressEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    m_pressedPath.reset();
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    event->accept();
    const std::optional<int> row = rowAt(event->position().toPoint());
    if (!row) {
        backgroundClick();
        return;
    }
    const QString path = m_items->at(*row).path();
    m_pressAt = event->position().toPoint();
    m_pressedPath = path;
    m_state.selectInColumn(path, m_column, event->modifiers() & Qt::ControlModifier);
}

void BrowserColumn::mouseMoveEvent(QMouseEvent *event)
{
    // m_pressAt is set together with m_pressedPath, so the first test also guards its use here.
    if (!m_pressedPath || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const QString path = *m_pressedPath;
    // Cleared before the drag starts, so one press starts at most one drag. A selected row then
    // takes the whole selection along; any other row goes alone.
    m_pressedPath.reset();
    FileDrops::startDrag(this, m_state.selection().contains(path) ? m_state.selectedPaths() : QStringList{path}, path);
}

// Qt sends the second press of a double-click here instead of to mousePressEvent, so other buttons
// and blank space are passed on to be handled as a plain press.
void BrowserColumn::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<int> row = rowAt(event->position().toPoint());
    event->accept();
    if (event->button() != Qt::LeftButton || !row) {
        mousePressEvent(event);
        return;
    }
    // A copy, not a reference into m_items, so the item stays valid if opening it leads to a
    // refresh.
    const FileItem item = m_items->at(*row);
    if (!opensAsFolder(item))
        m_state.open(item);
}

// showColumnMenu picks these titles by position, 0 to 3, so a change of order or number has to be
// made in both places.
QStringList BrowserColumn::menuTitles() const
{
    if (!m_state.columnFolder(m_column))
        return {};
    return {QStringLiteral("New Folder"), QStringLiteral("New Text File"), QStringLiteral("Paste"),
            QStringLiteral("Open in ") + terminalAppName(paneSettings(m_state))};
}

void BrowserColumn::showColumnMenu(const QPoint &globalPos)
{
    const std::optional<QString> folder = m_state.columnFolder(m_column);
    if (!folder)
        return; // a result list's blank space has no menu
    const QStringList titles = menuTitles();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("columnMenu"));
    // Inside the Trash nothing new is made: its items come only through Move to Trash.
    const bool makes = takesNewItems(*folder);
    QAction *newFolder = menu.addAction(titles.at(0));
    newFolder->setEnabled(makes);
    // newFolder() is given no folder, so this column takes the focus first; the text file and
    // paste actions do the same.
    connect(newFolder, &QAction::triggered, this, [this] {
        focusColumn();
        m_state.newFolder();
    });
    QAction *newFile = menu.addAction(titles.at(1));
    newFile->setEnabled(makes);
    connect(newFile, &QAction::triggered, this, [this] {
        focusColumn();
        m_state.newTextFile();
    });
    menu.addSeparator();
    QAction *paste = menu.addAction(titles.at(2));
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    // Decided once, when the menu opens: it needs a folder that takes new items and a clipboard
    // that holds URLs.
    paste->setEnabled(makes && clipboard && clipboard->hasUrls());
    connect(paste, &QAction::triggered, this, [this] {
        focusColumn();
        m_state.paste();
    });
    menu.addSeparator();
    // The folder is captured by value, so the terminal gets the one the menu was opened for. With
    // no openTerminal hand-off set, only the focus and selection change.
    connect(menu.addAction(titles.at(3)), &QAction::triggered, this, [this, folder] {
        focusColumn();
        m_state.setSelection({});
        if (m_state.handOffs().openTerminal)
            m_state.handOffs().openTerminal(*folder);
    });
    menu.exec(globalPos);
}

void BrowserColumn::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const std::optional<int> row = rowAt(event->pos());
    if (!row) {
        showColumnMenu(event->globalPos());
        return;
    }
    const QString path = m_items->at(*row).path();
    // A right-click on a selected row acts on the whole selection; on any other row it acts on
    // that row alone and leaves the selection as it is.
    const QStringList paths = m_state.selection().contains(path) ? m_state.selectedPaths() : QStringList{path};
    ContextMenu::exec(m_state, paths, event->globalPos(), this);
}

std::optional<QString> BrowserColumn::dropDestination(const QPoint &point) const
{
    if (const std::optional<int> row = rowAt(point))
        return FileDrops::destinationFor(m_items->at(*row));
    return m_state.columnFolder(m_column);
}

void BrowserColumn::dragEnterEvent(QDragEnterEvent *event)
{
    FileDrops::accept(event, dropDestination(event->position().toPoint()));
}

void BrowserColumn::dragMoveEvent(QDragMoveEvent *event)
{
    // Worked out again on every move, because the destination changes from row to row.
    FileDrops::accept(event, dropDestination(event->position().toPoint()));
}

void BrowserColumn::dropEvent(QDropEvent *event)
{
    const std::optional<QString> destination = dropDestination(event->position().toPoint());
    // accept must return false when there is no destination, as the next line dereferences it.
    if (FileDrops::accept(event, destination))
        FileDrops::drop(m_state, event, *destination);
}

// --- ColumnBrowserView ---------------------------------------------------------------------

ColumnBrowserView::ColumnBrowserView(BrowserState &state, QWidget *parent)
    : QScrollArea(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("columnBrowser"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Read once, when the view is built, and limited before the cast to int: a stored 50 becomes
    // 120 and 1000 becomes 800.
    m_width = int(std::clamp<qint64>(paneSettings(state).intValue(QStringLiteral("columnWidth"), 240), 120, 800));

    m_strip = new QWidget;
    m_strip->setBackgroundRole(QPalette::Base);
    m_strip->setAutoFillBackground(true);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_preview = new ColumnPreview(state);
    m_preview->setFixedWidth(std::max(m_width + 40, 260));
    m_preview->hide();
    // The preview and the stretch go in first; columns are later inserted in front of them, so
    // both stay at the right end.
    m_row->addWidget(m_preview);
    m_row->addStretch(1);
    setWidget(m_strip);

    connect(&state, &BrowserState::columnTrailChanged, this, [this] {
        syncColumns();
        syncPreview();
        scrollToEnd();
    });
    // The pane's own items are column 0, so the other columns need no new read.
    connect(&state, &BrowserState::itemsChanged, this, [this] {
        if (!m_columns.isEmpty() && m_columns.first())
            m_columns.first()->refresh();
        syncPreview();
    });
    connect(&state.dirs(), &DirCache::contentsChanged, this, &ColumnBrowserView::refreshAll);
    connect(&state.dirs(), &DirCache::errorsChanged, this, &ColumnBrowserView::refreshAll);
    connect(&state, &BrowserState::childListingsReady, this, &ColumnBrowserView::refreshAll);
    connect(&state, &BrowserState::sortOrderChanged, this, &ColumnBrowserView::refreshAll);
    connect(&state, &BrowserState::selectionChanged, this, [this] {
        const int focus = m_state.columnFocus();
        for (const QPointer<BrowserColumn> &column : std::as_const(m_columns)) {
            if (!column)
                continue;
            // The selection changes how rows look but not which rows there are, so a repaint is
            // enough. Only the focused column scrolls; the others keep their position.
            column->viewport()->update();
            if (column->column() == focus)
                column->revealSelection();
        }
        const bool had = m_preview->isVisible();
        syncPreview();
        // Scrolls only when the preview has just appeared, so moving from file to file does not
        // shift the strip each time.
        if (m_preview->isVisible() && !had)
            scrollToEnd();
    });
    connect(&state, &BrowserState::columnFocusChanged, this, [this] {
        for (const QPointer<BrowserColumn> &column : std::as_const(m_columns))
            if (column)
                column->viewport()->update();
        syncPreview();
    });
    // Icons can arrive after a row was painted; this repaint swaps them in.
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this] {
        for (const QPointer<BrowserColumn> &column : std::as_const(m_columns))
            if (column)
                column->viewport()->update();
    });
    // The signals report changes only, so the first state has to be read by hand.
    syncColumns();
    syncPreview();
}

void ColumnBrowserView::refreshAll()
{
    for (const QPointer<BrowserColumn> &column : std::as_const(m_columns))
        if (column)
            column->refresh();
    syncPreview();
}

// Makes the number of columns the trail's length plus one, so an empty trail still gives column 0.
// Surplus columns go from the right, each with its divider, which keeps both lists equally long.
void ColumnBrowserView::syncColumns()
{
    const int wanted = int(m_state.columnTrail().size()) + 1;
    // Columns whose folder stays keep their widget (and scroll position); the rest go.
    while (m_columns.size() > wanted) {
        delete m_columns.takeLast();
        delete m_dividers.takeLast();
    }
    // A kept widget may now stand for another folder, because column k is tied to its position and
    // not to a path.
    for (qsizetype k = 0; k < m_columns.size(); ++k)
        m_columns.at(k)->refresh();
    while (m_columns.size() < wanted) {
        const int k = int(m_columns.size());
        auto *column = new BrowserColumn(m_state, k, m_width, m_strip);
        // A click in a column gives the keyboard to the browser, which answers the keys.
        column->setFocusPolicy(Qt::ClickFocus);
        column->setFocusProxy(this);
        auto *divider = new QFrame(m_strip);
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        divider->setFixedWidth(1);
        // The layout runs column, divider, column, divider, then preview and stretch, so column 2
        // goes to index 4 and its divider to 5.
        m_row->insertWidget(2 * k, column);
        m_row->insertWidget(2 * k + 1, divider);
        m_columns.append(column);
        m_dividers.append(divider);
    }
}

std::optional<FileItem> ColumnBrowserView::previewItem(BrowserState &state)
{
    if (state.selection().size() != 1)
        return std::nullopt;
    const int focus = state.columnFocus();
    // With two folders in the trail the last column is 2; a focus on column 1 means a folder is
    // open to its right, so there is no preview.
    if (focus < state.columnTrail().size())
        return std::nullopt;
    const QString path = *state.selection().begin();
    std::optional<FileItem> item;
    if (const std::optional<QList<FileItem>> items = state.columnItems(focus)) {
        const auto found = std::find_if(items->cbegin(), items->cend(), [&path](const FileItem &row) { return row.path() == path; });
        if (found != items->cend())
            item = *found;
    }
    if (!item)
        item = state.item(path);
    if (opensAsFolder(*item))
        return std::nullopt;
    return item;
}

// The item is set before the panel is shown, so it does not appear with the previous item's
// details. While hidden it keeps its last item, and coming back to the same one needs no new read.
void ColumnBrowserView::syncPreview()
{
    const std::optional<FileItem> item = previewItem(m_state);
    if (item)
        m_preview->setItem(*item);
    m_preview->setVisible(item.has_value());
}

// Queued, so it runs from the event loop and picks its target only then, from the columns and
// preview as they are at that moment. Qt drops the call if the view is destroyed first.
void ColumnBrowserView::scrollToEnd()
{
    // After the layout has placed the new last column.
    QMetaObject::invokeMethod(this, [this] {
        m_strip->adjustSize();
        QWidget *target = m_preview->isVisible() ? static_cast<QWidget *>(m_preview)
                                                 : static_cast<QWidget *>(m_columns.isEmpty() ? nullptr : m_columns.last().data());
        if (target)
            ensureWidgetVisible(target, 0, 0);
    }, Qt::QueuedConnection);
}

void ColumnBrowserView::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, on macOS for one; it is masked out so they still
    // count as pressed without modifiers.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && handleColumnArrowKey(event->key(), m_state)) {
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}
