#pragma once

#include "fileops/ActivityLog.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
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
// Rebuilt whole by setSections() (a reset: the filter changed); an entry recorded later goes
// in at the top as a row range, and the oldest rows leave as one. Header rows cannot be
// selected.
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
    // Puts `entry` on top under the day `dayTitle`: below the first header when it has that
    // title, else under a new header. Rows inserted: [0, 1] or [1, 1].
    void insertAtTop(const ActivityEntry &entry, const QString &dayTitle);
    // Removes the oldest entry rows until at most `maxEntries` are left, with the headers
    // they leave empty; one row range.
    void keepNewest(int maxEntries);
    // Removes the rows of the entries whose ids are in `ids`, with the headers they leave
    // empty; one row range per run of adjacent rows.
    void removeEntries(const QSet<QUuid> &ids);
    int entryCount() const { return m_entryCount; }
    const Row &row(int index) const { return m_rows.at(index); }
    // The row of the entry with `id`, or -1.
    int rowOf(const QUuid &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void removeRange(int first, int last);

    QList<Row> m_rows;
    int m_entryCount = 0;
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
