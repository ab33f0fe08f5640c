#pragma once

#include "shell/KeyBindings.h"
#include "shell/VeltoCommands.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Draws a VeltoCommands description as a window's menu bar. Every entry becomes one QAction
// of the window (its keys from KeyBindings, active while the window is), except where the
// window hands in its own action for the entry's key (the tab keys of a browser window, the
// scene keys of every window): that action stands in the menu, so each key has one owner.
// An entry that only the window can run and that the window does not provide is left out.
//
// Titles, enabling, checkmarks and visibility are asked again whenever the commands report a
// change and whenever a menu opens; the entries of the saved workspaces are made each time
// their submenu opens. Main thread; a child of the window.
class MenuBar : public QObject
{
    Q_OBJECT

public:
    MenuBar(QWidget &window, VeltoCommands &commands, const QHash<KeyCommand, QAction *> &provided);

    QMenuBar *bar() const { return m_bar; }
    // The action drawn for the entry with that id; null when the window has none.
    QAction *action(const QString &id) const;
    // The top-level menu or a submenu by its id ("file", "view.sortBy").
    QMenu *menu(const QString &id) const;
    void refresh();

    // The window's menu bar: a main window's own, else one set on the window's layout (made
    // when there is none).
    static QMenuBar *menuBarOf(QWidget &window);

private:
    void fill(QMenu &menu, const QList<MenuEntry> &entries);
    QAction *bind(const MenuEntry &entry);
    void refreshEntry(QAction &action, const MenuEntry &entry);

    QWidget &m_window;
    VeltoCommands &m_commands;
    QHash<KeyCommand, QAction *> m_provided;
    QMenuBar *m_bar = nullptr;
    QList<std::pair<QPointer<QAction>, const MenuEntry *>> m_bound;
    QHash<QString, QPointer<QAction>> m_byId;
    QHash<QString, QPointer<QMenu>> m_menus;
    // The entries of menus made on opening (saved workspaces), kept while they are drawn.
    QHash<QMenu *, QList<MenuEntry>> m_madeEntries;
};
