#pragma once

#include "fileops/ActivityList.h"
#include "fileops/ActivityLog.h"
#include "fileops/ActivityUndo.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;

// A question put to the person before something is forgotten.
struct ActivityConfirmation
{
    QString message;
    QString informativeText;
    QString confirmButton; // the default button
    QString cancelButton;
};

// Everything the window asks of the rest of Velto and of the person, replaceable by tests.
// An empty function keeps the built-in behaviour.
struct ActivityWindowHooks
{
    // Answers true for the confirm button. Built in: a modal alert.
    std::function<bool(const ActivityConfirmation &)> confirm;
    // Shows one item in a browser window. Built in: opens its folder with the desktop.
    std::function<void(const QString &path)> showInVelto;
    // Shows the items in their folder, selected. Built in: opens the first one's folder.
    std::function<void(const QStringList &paths)> showInFolder;
    // Whether something is at `path`. Runs on a worker thread, never the main thread: a path
    // on a dead network mount may block for minutes. Built in: lstat.
    std::function<bool(const QString &path)> exists;
};

// The Activity window: the log's entries by day, newest first, with a scope control, a
// search field, the Undo button for the newest change, a count of matching entries, "Show
// Log File" and "Clear…". It follows the log live: an entry recorded while it is open goes
// in at the top as a row range (the rows someone is reading stay where they are), and the
// search field filters once, a short pause after the last keystroke. Its scope, search and
// selection start afresh with every window. Main thread only.
class ActivityWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxListed = 2000;
    // The pause after a keystroke before the list is filtered.
    static constexpr int filterDelayMs = 150;

    // The scopes, in the order of the segments: value and label.
    static const QList<std::pair<QString, QString>> &scopes();

    // `undo` is not owned; without one the Undo button stays disabled. The application
    // passes a FileOpsUndo on the shared FileOps.
    explicit ActivityWindow(ActivityLog &log = ActivityLog::shared(), ActivityUndo *undo = nullptr,
                            QWidget *parent = nullptr);
    ~ActivityWindow() override;

    void setHooks(const ActivityWindowHooks &hooks);
    void setUndo(ActivityUndo *undo);

    // The query the list is filtered by; the search field's text becomes it after the pause.
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // "all", "changes", "transfers", "remote" or "problems"; any other value shows nothing.
    QString scope() const { return m_scope; }
    void setScope(const QString &scope);
    std::optional<QUuid> selection() const;

    // Whether the entry passes the scope and then the search (title, detail, any path;
    // case-insensitive; the query as typed).
    bool matches(const ActivityEntry &entry) const;
    // The matching entries by day, at most maxListed in all, newest first.
    QList<ActivitySection> sections() const;
    // "Today", "Yesterday", else the full date in the person's locale.
    static QString dayTitle(const QDate &day, const QDate &today);

    // The menu of an entry's row: "Show in Velto", "Show in Folder", "Copy Paths". The first
    // two start disabled and are enabled once a worker has found an existing path; the
    // menu's property "pathsChecked" turns true when that answer has arrived.
    std::unique_ptr<QMenu> contextMenu(const ActivityEntry &entry);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void entriesInserted(int first, int count);
    void entriesRemoved(int first, int count);
    void showCounts();
    // The entry row at the top of the list and how far down the viewport it sits, so that a
    // change above it leaves it where it is; none when the list is scrolled to the top.
    struct ScrollAnchor
    {
        QUuid id;
        int offset = 0;
    };
    std::optional<ScrollAnchor> scrollAnchor() const;
    void restoreScroll(const std::optional<ScrollAnchor> &anchor);
    void updateUndo();
    void clearWithConfirmation();
    void showLogFile();
    void copySelection();
    void showContextMenu(const QPoint &position);

    ActivityLog &m_log;
    QPointer<ActivityUndo> m_undo;
    QMetaObject::Connection m_undoConnection;
    ActivityWindowHooks m_hooks;
    QString m_query;
    QString m_scope = QStringLiteral("all");
    bool m_stale = true;
    // Counted when the list is rebuilt and kept up to date entry by entry.
    qsizetype m_matching = 0;
    qsizetype m_total = 0;
    QTimer *m_filterTimer = nullptr;

    QButtonGroup *m_scopeButtons = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_undoButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    ActivityListModel *m_model = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDescription = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_clear = nullptr;
};
