#pragma once

#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BrowserState;
struct FolderChoice;
class QLabel;
class QStackedWidget;
class QToolButton;
class Shelf;

// What the shelf panel reaches beyond the shelf; each may be empty. Main thread.
struct ShelfHooks
{
    // The pane of the browser tab that was key last (Copy Here and Move Here go to its
    // target folder); null when no browser tab is open.
    std::function<BrowserState *()> targetPane;
    // With no browser tab open: the folder chooser, and a pane of no window that delivers
    // into the chosen folder through the usual transfers and undo. Without them Copy Here
    // and Move Here only beep there.
    std::function<std::optional<QString>(const FolderChoice &choice)> chooseFolder;
    std::function<std::unique_ptr<BrowserState>(const QString &folder)> windowlessPane;
    // "Show in Velto": the item selected in its folder in a browser tab.
    std::function<void(const QString &path)> showInVelto;
    // "Open": the item in its default application; a failure sentence, else nothing.
    std::function<std::optional<QString>(const QString &path)> open;
};

// The shelf's rows: one per item, icon, name and the folder it is in ("~" for the home
// folder as a leading component only). Dragging rows out carries their files as copies or
// links; the source never deletes anything.
class ShelfList : public QListWidget
{
    Q_OBJECT

public:
    explicit ShelfList(QWidget *parent = nullptr);
    static constexpr int pathRole = Qt::UserRole + 1;
    // The second line of an item's row: its parent folder with a leading home folder as "~".
    static QString folderText(const QString &path, const QString &home);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

// The "Drag all" handle: a press and a drag carries every item of the shelf at once.
class DragAllHandle : public QWidget
{
    Q_OBJECT

public:
    explicit DragAllHandle(QWidget *parent = nullptr);
    void setPaths(const QStringList &paths);
    const QStringList &paths() const { return m_paths; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QStringList m_paths;
    QPoint m_pressAt;
    bool m_pressed = false;
};

// The content of the shelf panel: a header with the count, the total size and the drag-all
// handle; the rows or, with an empty shelf, a hint; a footer with the actions menu and the
// folder Copy Here and Move Here would deliver to. The whole view takes dropped files (as
// copies or links, file URLs only) and puts them on the shelf. Main thread.
class ShelfView : public QWidget
{
    Q_OBJECT

public:
    explicit ShelfView(Shelf &shelf, ShelfHooks hooks = {}, QWidget *parent = nullptr);
    ~ShelfView() override;

    // The selected items in shelf order, or every item when none is selected.
    QStringList actingItems() const;
    QStringList selectedItems() const;
    void setSelectedItems(const QStringList &paths);

    // Copy Here / Move Here: the acting items into the target pane's folder (a folder
    // chooser when the pane shows a result list or no browser tab is open). A move within one volume is one undo step
    // "Move from Shelf"; only items that really moved leave the shelf. Empties the selection.
    void copyOrMoveHere(bool move);
    void removeSelected();
    // The row menu's removal: every selected item when `path` is selected, else `path`.
    void removeFromShelf(const QString &path);
    // The actions menu as it would open now.
    QMenu *actionsMenu() const;
    QString actionsTitle() const;
    // "→ " and the target folder's name, or empty.
    QString targetText() const;
    bool isTargeted() const { return m_targeted; }

    ShelfList *list() const { return m_list; }
    QLabel *summaryLabel() const { return m_summary; }
    DragAllHandle *dragAllHandle() const { return m_handle; }
    QToolButton *actionsButton() const { return m_actions; }
    QLabel *targetLabel() const { return m_target; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows();
    void updateHeader();
    void updateFooter();
    void fillActionsMenu(QMenu &menu) const;
    void showRowMenu(const QPoint &position);
    // Accepts the drag as a copy or a link when it carries local files; false otherwise.
    bool takeDrag(QDropEvent *event);
    void setTargeted(bool targeted);
    std::optional<QString> targetFolder() const;

    Shelf &m_shelf;
    ShelfHooks m_hooks;
    // Delivers while no browser tab is open. Made once and never navigated, so a transfer
    // it started is not dropped as meant for a place it left.
    std::unique_ptr<BrowserState> m_windowless;
    // The pane the footer names, watched so that its end clears the footer.
    QPointer<BrowserState> m_footerPane;
    ShelfList *m_list = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_summary = nullptr;
    DragAllHandle *m_handle = nullptr;
    QToolButton *m_actions = nullptr;
    QMenu *m_menu = nullptr;
    QLabel *m_target = nullptr;
    bool m_targeted = false;
};

// The floating "Shelf" panel, made on the first call and kept for the process: 280×360
// points near the top right of the screen the first time, where the person left it
// afterwards (setting "VeltoShelf"). Each call drops items gone from disk and brings the
// panel to the front; closing it only hides it.
QWidget *showShelfPanel(Shelf &shelf, const ShelfHooks &hooks);
// The panel once it was made, else null.
QWidget *shelfPanel();
// Whether the panel is on the screen.
bool shelfPanelShown();
