#pragma once

#include "views/PathBarMenu.h"

#include <QIcon>
#include <QPoint>
#include <QWidget>

#include <optional>

class BrowserState;
class QMenu;

// One crumb of the path bar: the item's icon at 14 px and its display name, cut in the
// middle when narrow, the full path as tooltip.
// - A folder crumb goes to its folder on a click and takes dropped files: they move into
//   it (copied with Ctrl held at the drop, or across volumes) as the file views' drops do,
//   undoable. A drop that could do nothing (every item is that folder, lies above it, or
//   already lies in it) is refused while hovering, never accepted and dropped.
// - A file crumb (the selected file, or a package) opens the item on a double-click.
// - Every crumb has the crumb menu (right-click or the menu key) and can be dragged to
//   other programs as its file.
// - Tab reaches every crumb (drawn with the focus ring); Return, Enter and Space act as the
//   click (a folder) or the double-click (a file).
// Main thread; the state outlives it (the bar holding it is rebuilt on every change).
class PathCrumb : public QWidget
{
    Q_OBJECT

public:
    PathCrumb(BrowserState &state, const CrumbMenuTarget &target, QWidget *parent = nullptr);

    const CrumbMenuTarget &target() const { return m_target; }
    QString path() const { return m_target.path; }
    QString text() const { return m_text; }
    bool isDirectory() const { return m_target.isDirectory; }
    bool isSelection() const { return m_target.isSelectionCrumb; }

    // The paths of a drop that would act on this crumb with the keys held now; empty when
    // the drop is refused.
    QStringList acceptedDrop(const QMimeData *data, bool copy) const;
    // Moves (or copies) what acceptedDrop keeps into the crumb's folder; false when it keeps
    // nothing and the drop is refused.
    bool takeDrop(const QMimeData *data, bool copy);
    // The crumb menu, owned by the crumb (the caller pops it up and deletes it).
    QMenu *makeMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int iconSize = 14;
    static constexpr int selectionMaxWidth = 280;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    BrowserState &m_state;
    CrumbMenuTarget m_target;
    QString m_text;
    QIcon m_icon;
    bool m_hovered = false;
    std::optional<QPoint> m_pressedAt;
};
