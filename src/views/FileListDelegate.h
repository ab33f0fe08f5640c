#pragma once

#include <QStyledItemDelegate>

class FileListView;

// Paints the rows of a FileListView: group headers across the row, the Name cell (tree
// indent and chevron, NameCell), tag dots, and the other columns as one line of secondary
// text; answers tooltips of the chevron, the storage trail and the dots; makes the
// RenameField that inline rename shows in the Name cell. Main thread.
class FileListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FileListDelegate(FileListView &view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void paintGroupHeader(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    FileListView &m_view;
};
