/*
 * Shows a pane's items as rows with columns and turns mouse, key, header and drag input into calls
 * on BrowserState. The pane holds the selection, sort order, expansion and rename; the view
 * follows its signals. Rows come from an ArrangedItemsModel: after each update of it, selection,
 * header spans, scroll identity and rename editor are matched to the pane again. Two flags stop
 * echoes: m_syncing between the view's selection and the pane's, m_applyingColumns between the
 * stored columns and the header. The delegate draws, and calls back for depth, chevron angle,
 * dimming and thumbnails.
 */
#include "views/FileListView.h"

#include "browser/ArrangedItemsModel.h"
#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "core/IconCache.h"
#include "platform/Settings.h"
#include "views/ContextMenu.h"
#include "views/FileDrops.h"
#include "views/FileListDelegate.h"
#include "views/NameCell.h"
#include "views/RenameField.h"
#include "views/TreeIndent.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QVariantAnimation>

using FileDrops::opensAsFolder;

namespace {

// How long a chevron takes to turn.
constexpr int turnMs = 120;

} // namespace

// The order of the set-up matters: setModel() gives the view a new selection model, so the
// selection signal is connected after it, and the columns are applied before the header's signals
// are connected, so that the set-up is not taken for the user's changes.
FileListView::FileListView(BrowserState &state, bool tree, QWidget *parent)
    : QTreeView(parent)
    , m_state(state)
    , m_tree(tree)
{
    // Each pixmap goes in at a cost of 1, so this is a limit of 2000 thumbnails, not of bytes.
    m_thumbnails.setMaxCost(2000);
    m_model = new ArrangedItemsModel(&state, tree ? ArrangedItemsModel::Rows::tree : ArrangedItemsModel::Rows::items,
                                     this);
    setModel(m_model);
    m_delegate = new FileListDelegate(*this);
    setItemDelegate(m_delegate);
    // To Qt the rows are flat in tree mode too: depth comes from the pane and is drawn as an
    // indent within the Name cell. Qt's own decoration, expanding and indentation are therefore
    // turned off here and below.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens an editor through Qt; syncRenameEditor() opens it when the pane says
    // an item is being renamed.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIndentation(0);
    setDragEnabled(true);
    setAcceptDrops(true);
    // The delegate frames the target folder's row instead, through m_dropRow.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);

    QHeaderView *bar = header();
    bar->setStretchLastSection(false);
    bar->setSectionsMovable(true);
    bar->setSectionsClickable(true);
    bar->setSortIndicatorShown(true);
    bar->setSectionResizeMode(QHeaderView::Interactive);
    // QTreeView keeps its first column fixed even when sections are movable, because it normally
    // holds the tree structure. This lifts that limit.
    bar->setFirstSectionMovable(true);
    bar->setMinimumSectionSize(20);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);

    m_storeColumns = new QTimer(this);
    m_storeColumns->setSingleShot(true);
    m_storeColumns->setInterval(0);
    connect(m_storeColumns, &QTimer::timeout, this, [this] {
        if (Settings *settings = m_state.services().settings)
            saveColumnCustomization(*settings, m_columns);
    });
    // Without settings the view starts with the default columns, and the timer above then writes
    // nothing.
    m_columns = m_state.services().settings ? loadColumnCustomization(*m_state.services().settings)
                                            : ColumnCustomization::defaults();
    applyColumns();
    revealGroupColumn();

    connect(bar, &QHeaderView::sectionMoved, this, [this] { columnsFromHeader(); });
    connect(bar, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        const ListColumn &shown = ListColumns::all().at(column);
        if (m_applyingColumns)
            return;
        // Below the column's own minimum the section is set back to it. That resize emits this
        // signal again, now with an allowed size, and the second call records the width. A size of
        // 0 is let through, as it means a section being hidden and not one dragged too narrow.
        if (size > 0 && size < shown.minWidth) {
            header()->resizeSection(column, shown.minWidth);
            return;
        }
        // The user's width is recorded first, then the columns are fitted to the viewport from the
        // updated record.
        columnsFromHeader(column);
        fitColumns();
    });
    connect(bar, &QHeaderView::sectionClicked, this, &FileListView::headerClicked);
    connect(bar, &QHeaderView::customContextMenuRequested, this, &FileListView::showHeaderMenu);
    connect(&state, &BrowserState::sortOrderChanged, this, &FileListView::updateSortIndicator);
    connect(&state, &BrowserState::groupByChanged, this, &FileListView::revealGroupColumn);
    updateSortIndicator();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListView::selectionFromView);
    // A change of the pane's selection scrolls to its first row. After a model update the
    // selection is restored without scrolling, so a reload does not move the list under the user.
    connect(&state, &BrowserState::selectionChanged, this, [this] { selectionFromState(true); });
    connect(m_model, &ArrangedItemsModel::updateStarted, this, [this] { m_modelUpdating = true; });
    connect(m_model, &ArrangedItemsModel::updateFinished, this, [this] {
        // The flag is cleared first, so that selection changes made by the user after the update
        // reach the pane again. The selection is then rebuilt from paths, since row numbers may
        // have changed.
        m_modelUpdating = false;
        selectionFromState(false);
        updateSpans();
        updateIdentity();
        syncRenameEditor();
    });
    connect(&state, &BrowserState::renamingChanged, this, &FileListView::syncRenameEditor);
    connect(&state, &BrowserState::cutPathsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&state, &BrowserState::treeDepthChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&state, &BrowserState::locationChanged, this, &FileListView::updateRowHeight);
    connect(&state, &BrowserState::expandedChanged, this, &FileListView::expandedChanged);

    // Taken before the first change arrives, so expandedChanged() compares with what is open now.
    // Starting from an empty set would make folders that are already open look newly opened.
    m_expanded = state.expanded();
    m_turn = new QVariantAnimation(this);
    m_turn->setDuration(turnMs);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    connect(m_turn, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(m_turn, &QVariantAnimation::finished, this, [this] { m_turningPath.clear(); });

    // The signals tell of later changes alone, so the present state is applied once here.
    m_identity = tableIdentity(state, tree);
    updateSpans();
    selectionFromState(true);
    syncRenameEditor();
}

FileListView::~FileListView() = default;

bool FileListView::showsPath() const
{
    return m_state.location().isResults();
}

// Names the set of sections: groups titled Today and Earlier give "Today|Earlier". The tree and an
// ungrouped list share "flat". Item counts play no part, so adding a file to an existing group
// leaves the identity, and with it the scroll position, as it was.
QString FileListView::tableIdentity(const BrowserState &state, bool tree)
{
    if (tree || state.groups().isEmpty())
        return QStringLiteral("flat");
    QStringList titles;
    titles.reserve(state.groups().size());
    for (const FileGroup &group : state.groups())
        titles.append(group.title);
    return titles.join(QLatin1Char('|'));
}

void FileListView::updateIdentity()
{
    const QString identity = tableIdentity(m_state, m_tree);
    if (identity == m_identity)
        return;
    // Another set of sections is another table: it starts at the top.
    m_identity = identity;
    scrollToTop();
}

void FileListView::updateSpans()
{
    // Group headers run across the row.
    if (m_tree)
        return;
    // A span follows its header row (a persistent index) and goes with it; only header
    // rows ever get one, so new header rows are all there is to do.
    if (m_state.groups().isEmpty())
        return;
    // Rows that already have a span are skipped, so running this after each update touches new
    // headers alone.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isGroupHeader(row) && !isFirstColumnSpanned(row, {}))
            setFirstColumnSpanned(row, {}, true);
    }
}

void FileListView::updateRowHeight()
{
    // Uniform row heights are measured once per layout; a result list has two lines.
    scheduleDelayedItemsLayout();
}

// --- Columns -------------------------------------------------------------------------------

void FileListView::applyColumns()
{
    // Moving and resizing sections emits the signals a user's drag would. The flag makes the
    // handlers ignore them; otherwise a half-applied layout would be read back into m_columns.
    m_applyingColumns = true;
    QHeaderView *bar = header();
    const QList<int> order = m_columns.order();
    for (int position = 0; position < order.size(); ++position) {
        const int column = order.at(position);
        // The position is read again at each step because earlier moves shift the others. Columns
        // left of `position` are already final. For the order 2, 0, 1 on a fresh header, column 2
        // moves from 2 to 0, after which 0 and 1 are in place and need no move.
        const int from = bar->visualIndex(column);
        if (from != position)
            bar->moveSection(from, position);
    }
    for (int column = 0; column < m_columns.columns.size(); ++column) {
        const ColumnCustomization::Column &state = m_columns.columns.at(column);
        bar->setSectionHidden(column, !state.visible);
        // A hidden column keeps its stored width in m_columns and gets it back when it is shown
        // again.
        if (state.visible)
            bar->resizeSection(column, state.width);
    }
    // Cleared before the call below, which returns at once while the flag is set.
    m_applyingColumns = false;
    fitColumns();
}

void FileListView::fitColumns()
{
    if (m_applyingColumns)
        return;
    // The fitted widths go to the header and not to m_columns. The widths the user chose thus stay
    // stored, and a window made narrow and then wide again is fitted from them, not from the
    // squeezed ones.
    m_applyingColumns = true;
    // The size column never cuts a size: its floor is its widest text in this font.
    QList<int> floors(ListColumns::all().size(), 0);
    const int sizeColumn = ListColumns::indexOf(QStringLiteral("size"));
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &text : {QStringLiteral("888 bytes"), QStringLiteral("888.8 MB"), QStringLiteral("88.88 GB"),
                                QStringLiteral("Zero KB")})
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // The text needs the cell padding on both sides plus 2 to spare. Other columns keep a floor of
    // 0 in this list.
    floors[sizeColumn] = widest + 2 * NameCell::padding + 2;
    const QList<int> widths = m_columns.fittedWidths(viewport()->width(), floors);
    QHeaderView *bar = header();
    for (int column = 0; column < widths.size(); ++column) {
        if (widths.at(column) > 0 && bar->sectionSize(column) != widths.at(column))
            bar->resizeSection(column, widths.at(column));
    }
    m_applyingColumns = false;
}

void FileListView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitColumns();
}

// Reads the header back after a user's change. Position and visibility are taken for all columns,
// but the width just for the one that was resized: the other sections may be showing fitted
// widths, which must not replace the stored ones. A move of a section names no column and so
// changes no width.
void FileListView::columnsFromHeader(int resized)
{
    if (m_applyingColumns)
        return;
    QHeaderView *bar = header();
    ColumnCustomization next = m_columns;
    for (int column = 0; column < next.columns.size(); ++column) {
        ColumnCustomization::Column &state = next.columns[column];
        state.position = bar->visualIndex(column);
        state.visible = !bar->isSectionHidden(column);
        if (column == resized && state.visible && bar->sectionSize(column) > 0)
            state.width = bar->sectionSize(column);
    }
    // Nothing changed, so nothing is written to the settings.
    if (next == m_columns)
        return;
    m_columns = next;
    storeColumnsSoon();
}

void FileListView::storeColumnsSoon()
{
    // A drag of a column edge resizes many times: one write when it settles.
    m_storeColumns->start();
}

void FileListView::setColumnVisible(int column, bool visible)
{
    // An unknown column is ignored, and so is hiding one that may not be hidden; showing such a
    // column is still allowed.
    if (column < 0 || column >= m_columns.columns.size() || (!visible && !ListColumns::all().at(column).canHide))
        return;
    if (m_columns.columns.at(column).visible == visible)
        return;
    m_columns.columns[column].visible = visible;
    applyColumns();
    storeColumnsSoon();
}

// Grouping by something can bring its column into view. The new layout is applied and stored just
// when reveal() reports a change, so repeated signals cost no write.
void FileListView::revealGroupColumn()
{
    const std::optional<QString> id = ListColumns::revealedBy(m_state.groupBy());
    if (id && m_columns.reveal(ListColumns::indexOf(*id))) {
        applyColumns();
        storeColumnsSoon();
    }
}

void FileListView::showHeaderMenu(const QPoint &pos)
{
    QMenu menu(this);
    const QList<ListColumn> &listColumns = ListColumns::all();
    // The menu lists the columns in their present order on screen, hidden ones included, so that
    // they can be brought back.
    for (int column : m_columns.order()) {
        QAction *action = menu.addAction(listColumns.at(column).title);
        action->setCheckable(true);
        action->setChecked(m_columns.columns.at(column).visible);
        action->setEnabled(listColumns.at(column).canHide);
        // Connected after setChecked(), so ticking the boxes for the present state does not itself
        // call setColumnVisible().
        connect(action, &QAction::toggled, this, [this, column](bool on) { setColumnVisible(column, on); });
    }
    menu.exec(header()->viewport()->mapToGlobal(pos));
}

// A click on the column that already leads the order reverses it; another column goes to the
// front, ascending. From name ascending, a click on size gives size ascending, then name
// ascending; a second click gives size descending, then name ascending.
void FileListView::headerClicked(int column)
{
    const SortKey key = ListColumns::all().at(column).sortKey;
    const SortOrder &order = m_state.sortOrder();
    const bool wasFirst = !order.isEmpty() && SortKeys::matches(key, order.first());
    const bool ascending = wasFirst ? !order.first().ascending : true;
    // The earlier comparators stay behind as tie-breakers.
    SortOrder next{SortKeys::comparator(key, ascending)};
    for (const FileItemComparator &comparator : order) {
        // The old comparator for the same key is dropped, so a key does not pile up in the order
        // with repeated clicks.
        if (!SortKeys::matches(key, comparator))
            next.append(comparator);
    }
    m_state.setSortOrder(next);
    // The header flips its own arrow on a click; the pane's order is what it shows.
    QTimer::singleShot(0, this, &FileListView::updateSortIndicator);
    updateSortIndicator();
}

void FileListView::updateSortIndicator()
{
    const SortOrder &order = m_state.sortOrder();
    const std::optional<SortKey> key = order.isEmpty() ? std::nullopt : SortKeys::keyFor(order.first());
    // With no order, or a leading comparator that has no matching key, section -1 removes the
    // arrow.
    if (!key) {
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header()->setSortIndicator(ListColumns::columnOf(*key),
                               order.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// --- Selection -----------------------------------------------------------------------------

void FileListView::selectionFromView()
{
    // The model's own moves (rows hidden by a filter, a reload) never change the pane's selection.
    if (m_syncing || m_modelUpdating)
        return;
    QSet<QString> paths;
    const QModelIndexList rows = selectionModel()->selectedRows(ArrangedItemsModel::nameColumn);
    paths.reserve(rows.size());
    // Group headers can be part of a Shift range or of Select All, but they have no path and are
    // left out of the pane's selection.
    for (const QModelIndex &index : rows) {
        if (!m_model->isGroupHeader(index.row()))
            paths.insert(m_model->item(index.row()).path());
    }
    // setSelection() may signal back at once. With the flag set, selectionFromState() then returns
    // and does not rebuild the selection the user is still making.
    m_syncing = true;
    m_state.setSelection(paths);
    m_syncing = false;
}

void FileListView::selectionFromState(bool reveal)
{
    if (m_syncing)
        return;
    QList<int> rows;
    // Selected paths without a row, such as items a filter hides, are skipped here but stay in the
    // pane's selection.
    for (const QString &path : m_state.selection()) {
        const int row = m_model->row(path);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    // Neighbouring rows are joined into one range, which needs the sorted order: rows 2, 3, 4 and
    // 7 become 2 to 4 and 7 alone. Selecting a whole folder is thus one range instead of
    // thousands.
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) == rows.at(j) + 1)
            ++j;
        selection.select(m_model->index(rows.at(i), 0), m_model->index(rows.at(j), lastColumn));
        i = j + 1;
    }
    m_syncing = true;
    // An equal selection is left alone, which avoids needless change signals and repaints.
    if (selection != selectionModel()->selection())
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (reveal && !rows.isEmpty()) {
        const QModelIndex first = m_model->index(rows.first(), 0);
        // NoUpdate moves the cursor without touching the selection that was just set. Further
        // arrow keys then start from the first selected row.
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        scrollTo(first);
    }
    m_syncing = false;
}

// --- Rename --------------------------------------------------------------------------------

RenameField *FileListView::renameField() const
{
    return m_editorIndex.isValid() ? qobject_cast<RenameField *>(indexWidget(m_editorIndex)) : nullptr;
}

// Brings the editor in line with the pane's rename and can be called at any time: it keeps a field
// that fits, closes one that does not, and opens a missing one once the item has a row.
void FileListView::syncRenameEditor()
{
    const std::optional<FileItem> &renaming = m_state.renaming();
    if (m_editorIndex.isValid()) {
        RenameField *field = renameField();
        // Still the same item: the field stays, with the text typed so far.
        if (renaming && field && field->item().path() == renaming->path())
            return;
        // Read before the editor closes, because the field is gone afterwards. The list takes the
        // focus just when the field had it, so it does not pull the focus away from elsewhere.
        const bool hadFocus = field && field->hasFocus();
        closePersistentEditor(m_editorIndex);
        m_editorIndex = QPersistentModelIndex();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
    if (!renaming)
        return;
    const int row = m_model->row(renaming->path());
    if (row < 0)
        return; // not shown (yet): a later update of the rows opens it
    const QModelIndex index = m_model->index(row, ArrangedItemsModel::nameColumn);
    scrollTo(index);
    openPersistentEditor(index);
    // Set before renameField() is called, which finds the field through this index. Being
    // persistent, it follows the row when others are added or removed, and becomes invalid when
    // the row itself goes.
    m_editorIndex = index;
    if (RenameField *field = renameField())
        field->begin();
}

// --- Opening, keys, the item menu ---------------------------------------------------------

void FileListView::activate(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->isGroupHeader(row))
        return;
    const FileItem item = m_model->item(row);
    // The row acted on stands for the whole selection when it is one of several selected.
    const QSet<QString> &selection = m_state.selection();
    // With 3 items selected, activating one of them opens all 3; activating an item outside the
    // selection opens that one.
    if (selection.size() > 1 && selection.contains(item.path())) {
        m_state.openSelection();
        return;
    }
    // In the tree, Alt toggles the folder in place instead of opening it. It passes false here,
    // while a click on the chevron passes whether Alt was held.
    if (m_tree && opensAsFolder(item) && (modifiers & Qt::AltModifier)) {
        m_state.toggleExpanded(item.path(), false);
        return;
    }
    m_state.open(item);
}

void FileListView::keyboardSearch(const QString &search)
{
    // Qt searches the current cell's column: after a click on the Size cell it would match sizes.
    const QModelIndex current = currentIndex();
    // The cursor moves to the Name cell of the same row; NoUpdate leaves the selection as it is.
    if (current.isValid() && current.column() != ArrangedItemsModel::nameColumn)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(ArrangedItemsModel::nameColumn),
                                          QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected, Up or Down selects the row at the cursor (else the first or the
    // last): Qt only moves the cursor, which in a one-row folder stays where it is.
    const bool upOrDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    // Keys with modifiers go to Qt, and so does an existing selection. An empty model is excluded
    // because there would be no row to take.
    if (upOrDown && event->modifiers() == Qt::NoModifier && m_model->rowCount() > 0
        && !selectionModel()->hasSelection()) {
        QModelIndex target = currentIndex();
        // Without a cursor in a list of 5 rows, Down takes row 0 and Up row 4.
        if (!target.isValid())
            target = m_model->index(event->key() == Qt::Key_Down ? 0 : m_model->rowCount() - 1,
                                    ArrangedItemsModel::nameColumn);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    // The chevron is tested before activation; otherwise two quick clicks on it would open the
    // folder.
    if (m_tree && index.column() == ArrangedItemsModel::nameColumn) {
        const FileItem &item = m_model->item(index.row());
        if (opensAsFolder(item) && TreeIndent::disclosureRect(visualRect(index), depthOf(item.path()))
                                  .contains(event->position().toPoint())) {
            event->accept(); // the second click on the chevron toggles again, as the first did
            m_state.toggleExpanded(item.path(), event->modifiers() & Qt::AltModifier);
            return;
        }
    }
    event->accept();
    activate(index.row(), event->modifiers());
}

void FileListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on the chevron is used up here and does not reach QTreeView, so folding a folder
    // neither changes the selection nor starts a drag.
    if (m_tree && event->button() == Qt::LeftButton && index.isValid()
        && index.column() == ArrangedItemsModel::nameColumn) {
        const FileItem &item = m_model->item(index.row());
        if (opensAsFolder(item) && TreeIndent::disclosureRect(visualRect(index), depthOf(item.path()))
                                  .contains(event->position().toPoint())) {
            event->accept();
            m_state.toggleExpanded(item.path(), event->modifiers() & Qt::AltModifier);
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

QStringList FileListView::contextPaths(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || m_model->isGroupHeader(index.row()))
        return {};
    const QString path = m_model->item(index.row()).path();
    // On a selected row the menu is for the whole selection. On another row it is for that item
    // alone, and the selection stays as it was.
    if (m_state.selection().contains(path))
        return m_state.selectedPaths();
    return {path};
}

void FileListView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // A click reaches this through the viewport, in the viewport's coordinates (mapping them
    // again took the row above the pointer). The menu key opens the menu for the current row.
    QPoint point = event->pos();
    QPoint at = event->globalPos();
    // For the menu key the centre of the current cell serves twice: in viewport coordinates it
    // picks the row, and mapped to the screen it places the menu.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            point = QPoint(-1, -1);
        else
            at = viewport()->mapToGlobal(point = visualRect(current).center());
    }
    ContextMenu::exec(m_state, contextPaths(point), at, this);
}

// --- Painting helpers ----------------------------------------------------------------------

int FileListView::depthOf(const QString &path) const
{
    // A path the pane has no depth for counts as top level.
    return m_state.treeDepth().value(path, 0);
}

// The delegate uses this one rectangle for painting, for the rename field and for the trail's
// tooltip, so the three stay aligned at any depth.
QRect FileListView::nameContentRect(const QRect &cell, const FileItem &item) const
{
    if (!m_tree)
        return cell;
    return cell.adjusted(TreeIndent::width(depthOf(item.path())), 0, 0, 0);
}

bool FileListView::isDimmed(const FileItem &item) const
{
    return item.isHidden || m_state.cutPaths().contains(item.path());
}

// Looks in three places, the cheapest first: the pixmaps of this view, the images IconCache
// already holds, and last a request that is answered later. Until then it returns none and the
// caller draws the icon.
std::optional<QPixmap> FileListView::thumbnail(const FileItem &item)
{
    if (!NameCell::wantsThumbnail(item))
        return std::nullopt;
    const QString key = item.path();
    if (const QPixmap *pixmap = m_thumbnails.object(key))
        return *pixmap;
    // Converted once and kept as a pixmap, so later paints skip the conversion. The cache owns the
    // pixmap from insert() on; the caller gets a copy.
    if (std::optional<QImage> image = IconCache::shared().cachedThumbnail(item.path(), NameCell::thumbnailSize)) {
        auto *pixmap = new QPixmap(QPixmap::fromImage(*image));
        m_thumbnails.insert(key, pixmap, 1);
        return *pixmap;
    }
    // Painting asks again at each repaint; this set keeps one load from being requested many times
    // while it is under way.
    if (m_thumbnailAsked.contains(key))
        return std::nullopt;
    // Asked only for rows being painted, so the visible rows are made first.
    m_thumbnailAsked.insert(key);
    IconCache::shared().thumbnail(item.path(), NameCell::thumbnailSize, this, [this, key](std::optional<QImage> image) {
        if (!image)
            return; // no thumbnail: the icon stays, and this session does not ask again
        m_thumbnails.insert(key, new QPixmap(QPixmap::fromImage(*image)), 1);
        // The row is looked up by path when the image arrives, not remembered from the request,
        // since sorting or filtering may have moved or removed it meanwhile. Just the Name cell is
        // repainted.
        const int row = m_model->row(key);
        if (row >= 0)
            viewport()->update(visualRect(m_model->index(row, ArrangedItemsModel::nameColumn)));
    });
    return std::nullopt;
}

// 0 is closed and 90 open. m_expanded already holds the new state during a turn, so it also gives
// the direction: at progress 0.25 an opening chevron stands at 22.5 and a closing one at 67.5.
double FileListView::chevronAngle(const QString &path) const
{
    const double open = m_expanded.contains(path) ? 90.0 : 0.0;
    if (path != m_turningPath || m_turn->state() != QAbstractAnimation::Running)
        return open;
    const double progress = m_turn->currentValue().toDouble();
    return open == 90.0 ? 90.0 * progress : 90.0 * (1.0 - progress);
}

void FileListView::expandedChanged()
{
    const QSet<QString> &now = m_state.expanded();
    // The folders in one set but not in the other, that is, those opened together with those
    // closed.
    QSet<QString> turned = (now - m_expanded) | (m_expanded - now);
    m_expanded = now;
    // One folder opened or closed turns; a recursive change just shows the new state.
    if (turned.size() == 1) {
        m_turningPath = *turned.begin();
        // start() does nothing on a running animation, so it is stopped first and the new turn
        // begins at 0.
        m_turn->stop();
        m_turn->start();
    }
    viewport()->update();
}

// --- Drag and drop -------------------------------------------------------------------------

void FileListView::startDrag(Qt::DropActions)
{
    const QStringList paths = m_state.selectedPaths();
    // value(0) gives an empty string when nothing is selected, where at(0) would need an item.
    FileDrops::startDrag(this, paths, paths.value(0));
}

std::optional<QString> FileListView::dropDestination(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // A group header counts as empty space: the drop goes to the folder the pane shows, if there
    // is one.
    if (index.isValid() && !m_model->isGroupHeader(index.row()))
        return FileDrops::destinationFor(m_model->item(index.row()));
    return FileDrops::shownFolder(m_state);
}

// Answers the drag event and keeps the framed row up to date. Entering, moving and dropping all
// come through here, so they follow the same rule.
bool FileListView::acceptDrag(QDropEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool accepted = FileDrops::accept(event, dropDestination(point));
    const QModelIndex index = indexAt(point);
    // A row is framed just when the drop is accepted and the row opens as a folder. Over a file no
    // row is framed, even if the drop is accepted.
    const int row = accepted && index.isValid() && !m_model->isGroupHeader(index.row())
            && opensAsFolder(m_model->item(index.row()))
        ? index.row()
        : -1;
    // Move events arrive in quick succession, so the viewport is repainted just when the framed
    // row changes.
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
    return accepted;
}

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrag(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent *event)
{
    acceptDrag(event);
}

void FileListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropRow = -1;
    viewport()->update();
    event->accept();
}

void FileListView::dropEvent(QDropEvent *event)
{
    // The drop is judged again at its final point. The frame is then removed whether or not it was
    // accepted, because no leave event follows a drop.
    const bool accepted = acceptDrag(event);
    m_dropRow = -1;
    viewport()->update();
    if (accepted)
        FileDrops::drop(m_state, event, *dropDestination(event->position().toPoint()));
}
