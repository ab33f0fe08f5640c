#pragma once

#include "fileops/ActivityLog.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

class QListView;

// One day of the Activity window's list: its title ("Today", "Yesterday" or the full date)
// and its entries, newest first.
struct ActivitySection
{
    QString title;
    QList<ActivityEntry> entries;
};

// The Activity window's list as flat rows: each section's header row, then its entries.
// Rebuilt whole by setSections(); header rows cannot be selected.
class ActivityListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Row
    {
        bool isHeader = false;
        QString header;       // header rows
        ActivityEntry entry;  // entry rows
    };

    using QAbstractListModel::QAbstractListModel;

    void setSections(const QList<ActivitySection> &sections);
    const Row &row(int index) const { return m_rows.at(index); }
    // The row of the entry with `id`, or -1.
    int rowOf(const QUuid &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Row> m_rows;
};

// Draws the rows of ActivityListModel: day headers, and entries with their symbol (red for
// problems), title, time of day and up to four lines of detail. Paths are not drawn.
// Heights depend on the list's width, so the list relayouts when it is resized.
class ActivityRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ActivityRowDelegate(QListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether the entry's symbol is drawn in red.
    static bool isProblem(const ActivityEntry &entry);

private:
    int textWidth() const;

    QPointer<QListView> m_view;
};
