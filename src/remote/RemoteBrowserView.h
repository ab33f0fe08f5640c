#pragma once

#include "remote/RemoteListing.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class BrowserState;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QHBoxLayout;
class QToolButton;
class QTreeView;
class RemoteEntriesModel;
class RemoteFolderModel;

// The open panels the remote browser asks for; tests answer them directly. Each may be empty:
// then nothing is chosen.
struct RemoteViewHooks
{
    // Files to upload (several at once), with the panel's message; empty when cancelled.
    std::function<QStringList(const QString &message)> chooseUploads;
    // A local folder to download into; none when cancelled.
    std::function<std::optional<QString>(const QString &message)> chooseDownloadFolder;
};

// What a pane shows while it browses a folder on an ssh host: a toolbar row with the history
// buttons, the host, the path crumbs, the filter and the folder's actions; the entry table
// (Name, Date Modified, Size, Kind) with the connecting indicator and the error panel over it;
// an error banner while a listing stands; and the status line. A thin face on the
// RemoteFolderModel: everything shown is read from it, everything done is one of its
// operations or a change of the pane's `remote`, `preview` or `showTransfers`.
//
// Keys on the table: Return opens (a folder is listed, a file fetched and opened), Space
// previews the selected file or closes the preview, Delete moves to the Trash or deletes.
// Files dropped on the table, a folder row or a crumb are uploaded there.
// Main thread; the model and the state outlive the view.
class RemoteBrowserView : public QWidget
{
    Q_OBJECT

public:
    RemoteBrowserView(RemoteFolderModel &remote, BrowserState &state, RemoteViewHooks hooks = {},
                      QWidget *parent = nullptr);
    ~RemoteBrowserView() override;

    RemoteFolderModel &remote() const { return m_remote; }
    QTreeView *table() const { return m_table; }
    RemoteEntriesModel *entries() const { return m_entries; }

    // --- What the view shows (for tests and the window's text dump) ----------------------------
    // connecting: the first listing (or a reload of an empty folder) runs; failed: an error and
    // no entries (the panel hides the table); listed: the table, possibly empty; and with an
    // error while entries stand, the banner.
    enum class Display { connecting, failed, listed, listedWithBanner };
    Display display() const;
    QString statusText() const;   // "ssh · Linux", with the status line's text after " — "
    QString countText() const;    // "12 items", "12 items, 3 selected"
    QStringList crumbTitles() const;
    QList<QToolButton *> crumbButtons() const;
    QToolButton *button(const QString &tooltipStart) const;
    QLineEdit *filterField() const { return m_filter; }
    QString disconnectTooltip() const;

    // --- View actions ----------------------------------------------------------------------
    void reload();
    void openEntry(const RemoteEntry &entry);
    // Acts only for exactly one name that is in the listing.
    void openSelection(const QSet<QString> &names);
    void quickLookEntry(const RemoteEntry &entry);
    // The Space key: closes a preview that shows, else previews one selected file. Whether it
    // was handled.
    bool handleSpace();
    void trashSelection();
    // The names (the selection, sorted, when none) into the folder: one download job, and the
    // transfers panel opens. Nothing for no names.
    void downloadItems(const std::optional<QStringList> &names, const QString &folder);
    void downloadSelection();
    // The XDG download folder.
    static QString downloadsFolder();
    void chooseAndUpload();
    void chooseDownloadFolder(const QStringList &names);
    // Leaves remote mode: the pane shows its location again.
    void disconnect();
    void dismissError();

    // The menu for a secondary click on these names (none: the click hit no row). Made anew
    // each time; the caller owns it.
    QMenu *contextMenu(const QStringList &names);
    // The names a secondary click on `row` acts on: the selection when the row is part of it,
    // else the row alone; none for no row. Sorted by their characters.
    QStringList clickedNames(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar(QHBoxLayout *row);
    void refreshToolbar();
    void refreshCrumbs();
    void refreshOverlays();
    void refreshStatus();
    void pushSelectionToView();
    void pullSelectionFromView();
    QStringList sortedSelection() const;

    RemoteFolderModel &m_remote;
    QPointer<BrowserState> m_state;
    RemoteViewHooks m_hooks;
    RemoteEntriesModel *m_entries = nullptr;
    QTreeView *m_table = nullptr;
    QWidget *m_connecting = nullptr;
    QLabel *m_connectingLabel = nullptr;
    QWidget *m_failedPanel = nullptr;
    QLabel *m_failedTitle = nullptr;
    QLabel *m_failedText = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLabel *m_system = nullptr;
    QLabel *m_statusLine = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLineEdit *m_filter = nullptr;
    QScrollArea *m_crumbArea = nullptr;
    QWidget *m_crumbRow = nullptr;
    QList<QToolButton *> m_buttons;
    bool m_syncingSelection = false;
};
