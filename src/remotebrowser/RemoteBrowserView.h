#pragma once

#include "remotebrowser/RemoteFolderModel.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ActivityIndicator;
class BrowserState;
class ContentUnavailableView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

// The rows of the remote table: the model's visible entries, four columns (Name, Date
// Modified, Size, Kind). A change of the visible entries removes the rows that went and
// inserts the ones that came (a new order of the same rows is a layout change), never a
// reset, so the view keeps its header, scroll state and selection; past a few runs of rows it
// replaces them all. Drops of local files go to the folder model as uploads.
class RemoteEntriesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RemoteEntriesModel(std::shared_ptr<RemoteFolderModel> remote, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    const RemoteEntry &entryAt(int row) const { return m_rows.at(row); }
    int rowOf(const QString &name) const;
    // Takes the model's visible entries as they are now.
    void refresh();

private:
    // The runs of rows (first, last) for which `picked` holds, top to bottom.
    static QList<std::pair<int, int>> rowRuns(int count, const std::function<bool(int)> &picked);
    // The same rows in the order of `freshRow` (name to row), as one layout change.
    void reorderRows(const QHash<QString, int> &freshRow);
    void replaceRows(const QList<RemoteEntry> &fresh);
    void indexNames();

    std::shared_ptr<RemoteFolderModel> m_remote;
    QList<RemoteEntry> m_rows;
    QHash<QString, int> m_rowOf; // name to row, so a selection of many rows is placed in O(n)
    int m_revision = 0;          // the folder model's visibleRevision() that m_rows shows
};

// What a pane shows while it browses a folder on an ssh host: the toolbar with the path
// crumbs, the entry table (or the connecting indicator, or the panel of a failed first
// listing), the error banner and the status line. Everything shown is read from the folder
// model; everything done is a model operation or a change of the pane's remote, preview or
// transfers panel. Main thread.
class RemoteBrowserView : public QWidget
{
    Q_OBJECT
public:
    RemoteBrowserView(std::shared_ptr<RemoteFolderModel> remote, BrowserState &state, QWidget *parent = nullptr);
    ~RemoteBrowserView() override;

    const std::shared_ptr<RemoteFolderModel> &remote() const { return m_remote; }
    QTreeView *table() const { return m_table; }

    // The view's actions, shared by the toolbar, the crumbs, the menus, the keys and drops.
    void reload();
    void stepHistory(RemoteFolderModel::HistoryAction action);
    void openEntry(const RemoteEntry &entry);
    void openSelection(const QStringList &names);
    void previewEntry(const RemoteEntry &entry);
    bool handleSpace();
    void trashSelection();
    void downloadItems(const std::optional<QStringList> &names, const QString &folder);
    void chooseAndUpload();
    void chooseDownloadFolder(const QStringList &names);
    void disconnect();
    void dismissError();

    // The context menu for `names` (sorted here): the background menu when empty.
    QMenu *contextMenu(QStringList names, QWidget *parent);
    // The status line's right-hand text: "12 items", "12 items, 3 selected".
    static QString countText(int visible, int selected);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void rebuildCrumbs();
    void pushSelectionToTable();
    void pullSelectionFromTable();
    QStringList sortedSelection() const;

    std::shared_ptr<RemoteFolderModel> m_remote;
    QPointer<BrowserState> m_state;
    RemoteEntriesModel *m_rows = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_up = nullptr;
    QLabel *m_host = nullptr;
    QWidget *m_crumbs = nullptr;
    QHBoxLayout *m_crumbRow = nullptr;
    QString m_crumbPath;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_download = nullptr;
    QToolButton *m_disconnect = nullptr;
    QStackedWidget *m_content = nullptr;
    QTreeView *m_table = nullptr;
    QWidget *m_connectingPage = nullptr;
    ActivityIndicator *m_connectingSpinner = nullptr;
    QLabel *m_connecting = nullptr;
    ContentUnavailableView *m_failed = nullptr;
    QWidget *m_failedPage = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_system = nullptr;
    ActivityIndicator *m_spinner = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_count = nullptr;
    bool m_syncing = false;
};
