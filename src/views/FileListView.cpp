#include "views/FileListView.h"

#include "browser/ArrangedItemsModel.h"
#include "browser/BrowserState.h"

#include <QHeaderView>
#include <QKeyEvent>

FileListView::FileListView(BrowserState &state, bool tree, QWidget *parent)
    : QTreeView(parent)
    , m_state(state)
    , m_tree(tree)
{
    m_model = new ArrangedItemsModel(&state, this);
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(ArrangedItemsModel::nameColumn, QHeaderView::Stretch);
    header()->resizeSection(ArrangedItemsModel::modifiedColumn, 170);
    header()->resizeSection(ArrangedItemsModel::sizeColumn, 80);
    header()->resizeSection(ArrangedItemsModel::kindColumn, 140);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListView::selectionFromView);
    connect(&state, &BrowserState::selectionChanged, this, [this] { selectionFromState(true); });
    // A reset forgets the view's selection; the pane still has it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { selectionFromState(false); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            m_state.open(m_model->item(index.row()));
    });
    selectionFromState(true);
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        m_state.openSelection();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::selectionFromView()
{
    if (m_syncing)
        return;
    QSet<QString> paths;
    const QModelIndexList rows = selectionModel()->selectedRows(ArrangedItemsModel::nameColumn);
    paths.reserve(rows.size());
    for (const QModelIndex &index : rows)
        paths.insert(m_model->item(index.row()).path);
    m_syncing = true;
    m_state.setSelection(paths);
    m_syncing = false;
}

void FileListView::selectionFromState(bool reveal)
{
    if (m_syncing)
        return;
    QList<int> rows;
    for (const QString &path : m_state.selection()) {
        const int row = m_model->row(path);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) == rows.at(j) + 1)
            ++j;
        selection.select(m_model->index(rows.at(i), 0), m_model->index(rows.at(j), lastColumn));
        i = j + 1;
    }
    m_syncing = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (reveal && !rows.isEmpty()) {
        const QModelIndex first = m_model->index(rows.first(), 0);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        scrollTo(first);
    }
    m_syncing = false;
}
