#pragma once

#include "remote/RemoteListing.h"

#include <QAbstractTableModel>
#include <QList>

class RemoteFolderModel;

// The rows of the remote browser's table: the remote model's visible entries, one row per
// entry, identified by name, in four columns (Name, Date Modified, Size, Kind). A new listing
// of the same folder, a new filter or a new sort reach the view as removed, inserted, moved
// and changed rows, never as a reset; only another folder resets it. A header click replaces
// the remote model's sort order. File URLs dropped on the table are uploaded: onto a folder
// row into that folder, anywhere else into the folder shown. Nothing can be dragged out.
// Main thread.
class RemoteEntriesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { name, modified, size, kind, columnCount_ };

    explicit RemoteEntriesModel(RemoteFolderModel &remote, QObject *parent = nullptr);

    const RemoteEntry &entryAt(int row) const { return m_rows.at(row); }
    int rowOf(const QString &name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    void refresh();

    RemoteFolderModel &m_remote;
    QList<RemoteEntry> m_rows;
    QString m_folder;
};

// The local paths of the file URLs in a drop.
QStringList droppedLocalPaths(const QMimeData *data);
