/*
 * Shows the shelf as rows and turns drags, menu entries and keys into changes of it. The Shelf
 * owns the list: the view asks it for changes, and its signals rebuild the rows and the header.
 * Copy Here, Move Here and Compress act on the selection, or on the whole shelf when nothing is
 * selected. The first two send the items to the pane that the hooks name, or to a windowless one.
 * A single floating panel holds the view and remembers its geometry in the settings.
 */
#include "views/ShelfView.h"

#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "browser/PaneServices.h"
#include "browser/RecentFolders.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "platform/IconTheme.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "views/FileDrops.h"
#include "views/Shelf.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The pane's own hand-offs, or the shared ones when there is no pane, so callers need no null
// check.
const PaneHandOffs &handOffsOf(BrowserState *pane)
{
    return pane ? pane->handOffs() : *PaneHandOffs::shared();
}

void beepWith(BrowserState *pane)
{
    if (const auto &beep = handOffsOf(pane).beep)
        beep();
}

QFrame *shelfDivider()
{
    // Made without a parent; the layout it is added to hands it to the view.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Points may be fractions: a 10 point application font less 1.5 gives 8.5.
QFont sizedFont(double points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Two lines a row: the name (elided in the middle) and its folder (elided at the head).
class ShelfRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same for every row, which setUniformItemSizes(true) in ShelfList relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 36}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The style is left to draw the background and the selection only; the icon and both lines
        // are painted by hand below. Clearing has to follow initStyleOption(), which fills the
        // text in from the index.
        base.text.clear();
        base.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

        const QString path = index.data(ShelfList::pathRole).toString();
        const QRect area = option.rect.adjusted(8, 0, -6, 0);
        // Centred in the row: for a row from 0 to 35 the centre is 17, so the icon covers 7 to 26.
        IconCache::shared().icon(path).paint(painter, QRect(area.left(), area.center().y() - 10, 20, 20));
        // 20 for the icon and 8 for the gap after it.
        const int textLeft = area.left() + 28;
        const int width = area.right() - textLeft;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;

        painter->save();
        const QFont nameFont = QApplication::font();
        painter->setFont(nameFont);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics nameMetrics(nameFont);
        painter->drawText(QRect(textLeft, area.top() + 3, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(itemName(path), Qt::ElideMiddle, width));
        const QFont folderFont = sizedFont(QApplication::font().pointSizeF() - 1.5);
        painter->setFont(folderFont);
        QColor faint = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // The name's own color at 55 percent, so the folder is fainter on plain and selected rows
        // alike.
        faint.setAlphaF(0.55);
        painter->setPen(faint);
        const QFontMetrics folderMetrics(folderFont);
        // The folder comes from the row's tooltip, set in rebuildRows(), so a change to the
        // tooltip's text shows up in this line as well.
        painter->drawText(QRect(textLeft, area.top() + 3 + nameMetrics.height(), width, folderMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          folderMetrics.elidedText(index.data(Qt::ToolTipRole).toString(), Qt::ElideLeft, width));
        painter->restore();
    }
};

} // namespace

// --- Rows ---------------------------------------------------------------------------------

ShelfList::ShelfList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    // Rows only go out from here. Drops are left to the ShelfView around the list, which takes
    // them in its own handlers.
    setDragDropMode(QAbstractItemView::DragOnly);
    setItemDelegate(new ShelfRowDelegate(this));
    // Makes the list emit customContextMenuRequested, which ShelfView::showRowMenu() answers.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
}

// The home folder is passed in, so rebuildRows() looks it up once for all rows.
QString ShelfList::folderText(const QString &path, const QString &home)
{
    return Paths::abbreviatedWithTilde(parentFolder(path), home);
}

void ShelfList::startDrag(Qt::DropActions)
{
    QStringList paths;
    for (const QListWidgetItem *item : selectedItems())
        paths.append(item->data(pathRole).toString());
    if (paths.isEmpty())
        return;
    // Qt deletes the drag object itself once the drag is over.
    auto *drag = new QDrag(this);
    drag->setMimeData(FileClipboard::makeMimeData(paths, false, QString()));
    drag->setPixmap(IconCache::shared().icon(paths.first()).pixmap(32, 32));
    // A move is the target's own work; the shelf learns of it when it prunes.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

// --- Drag all -----------------------------------------------------------------------------

DragAllHandle::DragAllHandle(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(26, 22);
    setToolTip(QStringLiteral("Drag everything on the shelf out at once"));
    setCursor(Qt::OpenHandCursor);
}

void DragAllHandle::setPaths(const QStringList &paths)
{
    if (paths == m_paths)
        return;
    m_paths = paths;
    update();
}

void DragAllHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    // Three stacked sheets, the front one filled.
    for (int i = 2; i >= 0; --i) {
        // Drawn from back to front: sheet 2 sits at x 11, y 3 and sheet 0 at x 5, y 9, covering
        // the others. All three fit the fixed size of 26 by 22.
        const QRectF sheet(5 + i * 3, 3 + (2 - i) * 3, 12, 10);
        painter.setPen(QPen(accent, 1.3));
        painter.setBrush(i == 0 ? accent : palette().color(QPalette::Window));
        painter.drawRoundedRect(sheet, 2, 2);
    }
}

void DragAllHandle::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the mark, so only the left one can start a drag.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->position().toPoint();
    event->accept();
}

void DragAllHandle::mouseMoveEvent(QMouseEvent *event)
{
    // The way from the press is counted as |dx| + |dy|, so an unsteady click starts no drag: with
    // a start distance of 10, a move by 6 and 3 is not enough.
    if (!m_pressed || m_paths.isEmpty()
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs until the drop and may take the button's release with it.
    // With the mark still set, the next move could start another drag.
    m_pressed = false;
    // The icons fan out diagonally and pile up from the seventh on.
    const int fanned = int(std::min<qsizetype>(m_paths.size(), 7));
    // Each further icon adds 4 pixels to both sides: three items need 32 + 8 = 40, seven or more
    // 32 + 24 = 56.
    QPixmap pixmap(32 + 4 * (fanned - 1), 32 + 4 * (fanned - 1));
    pixmap.fill(Qt::transparent);
    {
        // The painter ends with this block, before the pixmap is handed to the drag. The loop runs
        // backwards so that the first item's icon lies on top.
        QPainter painter(&pixmap);
        for (int i = fanned - 1; i >= 0; --i)
            IconCache::shared().icon(m_paths.at(i)).paint(&painter, QRect(4 * i, 4 * i, 32, 32));
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(FileClipboard::makeMimeData(m_paths, false, QString()));
    drag->setPixmap(pixmap);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

// --- The view -----------------------------------------------------------------------------

ShelfView::ShelfView(Shelf &shelf, ShelfHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_shelf(shelf)
    , m_hooks(std::move(hooks))
{
    setAcceptDrops(true);
    setMinimumSize(220, 220);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 8);
    header->setSpacing(8);
    auto *symbol = new PlainLabel;
    symbol->setPixmap(IconTheme::icon({QStringLiteral("mail-inbox"), QStringLiteral("inbox"), QStringLiteral("folder")})
                          .pixmap(18, 18));
    header->addWidget(symbol);
    auto *title = new PlainLabel(QStringLiteral("Shelf"));
    title->setFont(sizedFont(QApplication::font().pointSizeF(), QFont::DemiBold));
    header->addWidget(title);
    m_summary = new PlainLabel;
    m_summary->setFont(sizedFont(QApplication::font().pointSizeF() - 1));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_summary);
    header->addStretch(1);
    m_handle = new DragAllHandle;
    header->addWidget(m_handle);
    column->addLayout(header);
    column->addWidget(shelfDivider());

    m_body = new QStackedWidget;
    m_list = new ShelfList;
    // The list is page 0 and the drop hint, added below, page 1; rebuildRows() picks the page by
    // these numbers.
    m_body->addWidget(m_list);
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(18, 18, 18, 18);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto *tray = new PlainLabel;
    tray->setPixmap(IconTheme::icon({QStringLiteral("document-import"), QStringLiteral("go-down")}).pixmap(30, 30));
    tray->setAlignment(Qt::AlignCenter);
    // A disabled label draws its pixmap greyed.
    tray->setEnabled(false);
    emptyColumn->addWidget(tray);
    auto *drop = new PlainLabel(QStringLiteral("Drop files here"));
    drop->setFont(sizedFont(QApplication::font().pointSizeF() + 0.5, QFont::Medium));
    drop->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(drop);
    auto *hint = new PlainLabel(QStringLiteral("Keep things here while you open the folder they go to, then drag them out "
                                           "or use Copy Here / Move Here."));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(sizedFont(QApplication::font().pointSizeF() - 1));
    hint->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);
    column->addWidget(shelfDivider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 6, 10, 6);
    footer->setSpacing(6);
    m_actions = new QToolButton;
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_actions->setAutoRaise(true);
    m_actions->setIcon(IconTheme::icon({QStringLiteral("view-more-horizontal"), QStringLiteral("application-menu")}));
    m_menu = new QMenu(m_actions);
    // Filled anew at every opening, because the selection and the target pane decide what it
    // offers.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        fillActionsMenu(*m_menu);
    });
    m_actions->setMenu(m_menu);
    footer->addWidget(m_actions);
    footer->addStretch(1);
    m_target = new PlainLabel;
    m_target->setFont(sizedFont(QApplication::font().pointSizeF() - 1.5));
    m_target->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(m_target);
    column->addLayout(footer);

    // A changed list rebuilds the rows, while a new total touches only the header and leaves
    // selection and scrolling alone.
    connect(&m_shelf, &Shelf::itemsChanged, this, &ShelfView::rebuildRows);
    connect(&m_shelf, &Shelf::totalChanged, this, &ShelfView::updateHeader);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ShelfView::updateFooter);
    connect(m_list, &QWidget::customContextMenuRequested, this, &ShelfView::showRowMenu);
    // An icon that becomes ready after its row was painted shows up through this repaint.
    connect(&IconCache::shared(), &IconCache::iconReady, m_list->viewport(), qOverload<>(&QWidget::update));
    // The target folder is read again whenever a window becomes active.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ShelfView::updateFooter);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ShelfView::updateFooter);
    // While the list has the keyboard, Delete and Backspace go to it and not to this view, so
    // eventFilter() has to catch them there.
    m_list->installEventFilter(this);
    // Comes last, as it uses the list, the stack, the handle and the labels made above.
    rebuildRows();
}

ShelfView::~ShelfView() = default;

QStringList ShelfView::selectedItems() const
{
    // Walks the rows instead of asking the list for its selection, so the paths come in shelf
    // order, however they were clicked.
    QStringList paths;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected())
            paths.append(m_list->item(row)->data(ShelfList::pathRole).toString());
    return paths;
}

void ShelfView::setSelectedItems(const QStringList &paths)
{
    // Rows not named are deselected and paths without a row are ignored, so rebuildRows() can pass
    // a selection that still names removed items.
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setSelected(paths.contains(m_list->item(row)->data(ShelfList::pathRole).toString()));
}

QStringList ShelfView::actingItems() const
{
    const QStringList selected = selectedItems();
    // With a and b on the shelf and nothing selected, the commands get both; with b selected they
    // get b alone.
    return selected.isEmpty() ? m_shelf.items() : selected;
}

void ShelfView::rebuildRows()
{
    // Has to be read before clear(), which takes the selection away with the rows. It is put back
    // by path once the new rows exist.
    const QStringList selected = selectedItems();
    const QString home = Paths::homeFolder();
    m_list->clear();
    for (const QString &path : m_shelf.items()) {
        // Naming the list as parent appends the row and makes the list its owner.
        auto *item = new QListWidgetItem(itemName(path), m_list);
        item->setData(ShelfList::pathRole, path);
        item->setToolTip(plainToolTip(ShelfList::folderText(path, home)));
    }
    setSelectedItems(selected);
    m_body->setCurrentIndex(m_shelf.items().isEmpty() ? 1 : 0);
    m_handle->setPaths(m_shelf.items());
    updateHeader();
    // Needed even though selection changes call it too: with nothing selected before and after, no
    // such signal comes, yet the button must follow whether the shelf is empty.
    updateFooter();
}

void ShelfView::updateHeader()
{
    const QStringList &items = m_shelf.items();
    m_handle->setVisible(!items.isEmpty());
    QString text;
    if (!items.isEmpty()) {
        text = QString::number(items.size());
        // Until the first total arrives the count stands alone. After a change of the list the
        // previous total stays in view until totalChanged() comes.
        if (const std::optional<qint64> total = m_shelf.total())
            text += QStringLiteral(" \u00B7 ") + byteFormatter().string(*total);
    }
    m_summary->setText(text);
}

QString ShelfView::actionsTitle() const
{
    const qsizetype selected = selectedItems().size();
    return selected > 0 ? QStringLiteral("%1 Selected").arg(selected) : QStringLiteral("All Items");
}

std::optional<QString> ShelfView::targetFolder() const
{
    // An unset hook and a hook that returns null both mean that there is no target pane.
    BrowserState *pane = m_hooks.targetPane ? m_hooks.targetPane() : nullptr;
    return pane ? pane->targetFolder() : std::nullopt;
}

QString ShelfView::targetText() const
{
    const std::optional<QString> folder = targetFolder();
    return folder ? QStringLiteral("\u2192 ") + locationDisplayName(*folder) : QString();
}

void ShelfView::updateFooter()
{
    // A closed browser window takes its folder out of the footer.
    BrowserState *pane = m_hooks.targetPane ? m_hooks.targetPane() : nullptr;
    // Runs at every selection and focus change, so the connection is touched only when the pane is
    // another one; otherwise handlers would pile up.
    if (pane != m_footerPane) {
        if (m_footerPane)
            disconnect(m_footerPane, &QObject::destroyed, this, nullptr);
        m_footerPane = pane;
        // destroyed() is emitted while the pane is being torn down, when the hook might still name
        // it. The zero timer asks again once control is back in the event loop, and is dropped if
        // the view goes first.
        if (pane)
            connect(pane, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &ShelfView::updateFooter); });
    }
    m_actions->setText(actionsTitle());
    m_actions->setEnabled(!m_shelf.items().isEmpty());
    m_target->setText(targetText());
}

void ShelfView::fillActionsMenu(QMenu &menu) const
{
    // Filling the menu leaves the view as it is, but the entries change it later and so need a
    // non-const pointer. As their context object, it also disconnects them when the view goes.
    auto *self = const_cast<ShelfView *>(this);
    menu.addAction(QStringLiteral("Copy Here"), self, [self] { self->copyOrMoveHere(false); });
    menu.addAction(QStringLiteral("Move Here"), self, [self] { self->copyOrMoveHere(true); });
    menu.addSeparator();
    BrowserState *pane = m_hooks.targetPane ? m_hooks.targetPane() : nullptr;
    QAction *compress = menu.addAction(QStringLiteral("Compress to Zip"), self, [self, pane] {
        if (const auto &compress = handOffsOf(pane).compress)
            (void)compress(self->actingItems());
    });
    // Without a compressor the entry stays in its place, greyed.
    compress->setEnabled(handOffsOf(pane).provides(PaneHandOffs::Slot::compress));
    menu.addSeparator();
    // Removing acts on the selection alone, so without one the entry offers to clear the shelf
    // instead.
    if (!selectedItems().isEmpty())
        menu.addAction(QStringLiteral("Remove Selected"), self, &ShelfView::removeSelected);
    else
        menu.addAction(QStringLiteral("Clear Shelf"), self, [self] { self->m_shelf.clear(); });
}

// Gives the menu as it would open now, without popping it up. It belongs to the view, and the next
// opening fills it again.
QMenu *ShelfView::actionsMenu() const
{
    m_menu->clear();
    fillActionsMenu(*m_menu);
    return m_menu;
}

void ShelfView::copyOrMoveHere(bool move)
{
    // Must come before clearSelection(): afterwards actingItems() would name the whole shelf
    // instead of the selected items.
    const QStringList acting = actingItems();
    m_list->clearSelection();
    BrowserState *pane = m_hooks.targetPane ? m_hooks.targetPane() : nullptr;
    if (acting.isEmpty())
        return;
    // Without a pane the folder must be asked for and a windowless pane made, so both hooks are
    // needed. Checking first avoids asking for a folder that could not be used.
    if (!pane && (!m_hooks.chooseFolder || !m_hooks.windowlessPane)) {
        beepWith(pane);
        return;
    }
    std::optional<QString> folder = pane ? pane->targetFolder() : std::nullopt;
    if (!folder) {
        // An open pane asks through its own hand-offs; the view's hook serves only when there is
        // no pane.
        const auto &choose = pane ? pane->handOffs().chooseFolder : m_hooks.chooseFolder;
        if (!choose)
            return;
        FolderChoice choice;
        choice.prompt = move ? QStringLiteral("Move Here") : QStringLiteral("Copy Here");
        choice.message = moveOrCopyMessage(move, acting);
        choice.recent = recentDestinations(Settings::shared());
        folder = choose(choice);
        // No folder, or an empty one, ends the command with the shelf unchanged; only the
        // selection is gone.
        if (!folder || folder->isEmpty())
            return;
    }
    if (!pane) {
        // Kept in a member, so it outlives this call and serves later transfers too; each of them
        // passes its own destination to transfer(). If the hook gave none, the next attempt asks
        // it again.
        if (!m_windowless)
            m_windowless = m_hooks.windowlessPane(*folder);
        pane = m_windowless.get();
        if (!pane)
            return;
    }
    BrowserState::TransferFollowUp followUp;
    followUp.moveLabel = QStringLiteral("Move from Shelf");
    // After a copy the items stay on the shelf; only a move takes them off.
    if (move) {
        // Holds the shelf weakly and does not capture the view, so it can run after either is
        // gone. removeMoved() checks the disk, and a source still in its place stays listed.
        followUp.moved = [shelf = QPointer<Shelf>(&m_shelf)](const QStringList &sources) {
            if (shelf)
                shelf->removeMoved(sources);
        };
    }
    pane->transfer(acting, *folder, move, std::move(followUp));
}

void ShelfView::removeSelected()
{
    // Read before the selection is cleared. With nothing selected, remove() gets an empty list and
    // changes nothing.
    const QStringList selected = selectedItems();
    m_list->clearSelection();
    m_shelf.remove(selected);
}

void ShelfView::removeFromShelf(const QString &path)
{
    const QStringList selected = selectedItems();
    // A row inside the selection stands for all of it, a row outside only for itself: with a and b
    // selected, the menu of c removes c and leaves a and b.
    m_shelf.remove(selected.contains(path) ? selected : QStringList{path});
}

void ShelfView::showRowMenu(const QPoint &position)
{
    const QListWidgetItem *item = m_list->itemAt(position);
    if (!item)
        return;
    // Copied out of the row, because a change of the shelf while the menu is open rebuilds the
    // list and deletes the item.
    const QString path = item->data(ShelfList::pathRole).toString();
    QMenu menu(this);
    if (m_hooks.showInVelto)
        menu.addAction(QStringLiteral("Show in Velto"), this, [this, path] { m_hooks.showInVelto(path); });
    if (m_hooks.open)
        menu.addAction(QStringLiteral("Open"), this, [this, path] { (void)m_hooks.open(path); });
    menu.addAction(QStringLiteral("Remove from Shelf"), this, [this, path] { removeFromShelf(path); });
    // The position is in the viewport's coordinates, as itemAt() expects, and is mapped from
    // there. exec() returns only when the menu has closed, so the menu can live on the stack.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

bool ShelfView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true keeps the key from the list itself; other keys go on to it.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Drops --------------------------------------------------------------------------------

bool ShelfView::takeDrag(QDropEvent *event)
{
    // Only as a copy or a link: the source must never delete what it put on the shelf.
    const Qt::DropActions possible = event->possibleActions();
    // A drag that offers nothing but a move is turned away, as is one without files.
    const bool usable = (possible & (Qt::CopyAction | Qt::LinkAction)) && FileDrops::carriesFiles(event->mimeData());
    if (!usable) {
        event->ignore();
        return false;
    }
    // Replaces the action Qt proposed, which may be a move. A source offering link and move gets a
    // link. accept() keeps this choice, whereas acceptProposedAction() would bring the proposed
    // one back.
    event->setDropAction(possible & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
    return true;
}

void ShelfView::dragEnterEvent(QDragEnterEvent *event)
{
    setTargeted(takeDrag(event));
}

void ShelfView::dragMoveEvent(QDragMoveEvent *event)
{
    // Decided again at each move, since Qt proposes an action afresh every time and held keys can
    // change it.
    setTargeted(takeDrag(event));
}

void ShelfView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    event->accept();
}

void ShelfView::dropEvent(QDropEvent *event)
{
    // No leave event follows a drop, so the highlight has to be taken off here.
    setTargeted(false);
    // The drop is a new event with its own action, and that action is what the source is told, so
    // it must be set once more before the paths are added.
    if (takeDrag(event))
        m_shelf.add(FileClipboard::filePaths(event->mimeData()));
}

void ShelfView::setTargeted(bool targeted)
{
    // Drag moves arrive in quick succession; only a real change repaints.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    update();
}

void ShelfView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_targeted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.12);
    QPainterPath outline;
    // The 2 wide pen is centred on the outline, so an inset of 2 makes it cover 1 to 3 and stay
    // inside the widget.
    outline.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(accent, 2));
    painter.drawPath(outline);
}

// --- The panel ----------------------------------------------------------------------------

namespace {

const QString frameKey = QStringLiteral("VeltoShelf");

// The floating window around a ShelfView. Having no parent, it does not close along with a browser
// window. Its geometry is read back when it is built and written whenever it is hidden.
class ShelfPanel : public QWidget
{
public:
    ShelfPanel(Shelf &shelf, const ShelfHooks &hooks)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("shelfPanel"));
        setWindowTitle(QStringLiteral("Shelf"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ShelfView(shelf, hooks, this);
        layout->addWidget(view);
        // The size for a first showing; restoreGeometry() replaces it when a stored geometry can
        // be used.
        resize(280, 360);
        // The geometry is binary while the setting is text, hence Base64 in both directions.
        const QByteArray stored = QByteArray::fromBase64(Settings::shared().stringValue(frameKey).toLatin1());
        if (stored.isEmpty() || !restoreGeometry(stored)) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                const QRect free = screen->availableGeometry();
                // Near the top right corner: on a free area from 0 to 1919 the left edge lands at
                // 1619, which leaves about 20 pixels beside the 280 wide panel.
                move(free.right() - 300, free.top() + 40);
            }
        }
    }

    ShelfView *view = nullptr;

protected:
    void hideEvent(QHideEvent *event) override
    {
        // Closing the panel only hides it, so its geometry is stored here rather than in a
        // destructor.
        Settings::shared().setString(frameKey, QString::fromLatin1(saveGeometry().toBase64()));
        QWidget::hideEvent(event);
    }
};

QPointer<ShelfPanel> &panelSlot()
{
    // The one slot behind the three functions below. It turns null if the panel is deleted, and
    // showShelfPanel() then builds a new one.
    static QPointer<ShelfPanel> panel;
    return panel;
}

} // namespace

QWidget *showShelfPanel(Shelf &shelf, const ShelfHooks &hooks)
{
    QPointer<ShelfPanel> &panel = panelSlot();
    // A panel that exists keeps the shelf and the hooks it was built with; hooks passed in later
    // calls are not used.
    if (!panel)
        panel = new ShelfPanel(shelf, hooks);
    // Items may have vanished since the last showing. The answer arrives later through
    // itemsChanged(), so the panel appears without waiting for the disk.
    shelf.pruneMissing();
    panel->show();
    // For a panel that is already visible show() does nothing, and this brings it to the front.
    panel->raise();
    return panel;
}

QWidget *shelfPanel()
{
    // Null until showShelfPanel() has run; asking does not build the panel.
    return panelSlot().data();
}

bool shelfPanelShown()
{
    // A hidden panel still exists, so visibility is checked as well.
    return panelSlot() && panelSlot()->isVisible();
}
