/*
 * Builds a window's menus from the command description and keeps them up to date. The constructor
 * finds or makes the bar, and fill() walks the entries, calling itself for submenus and bind() for
 * commands. bind() and fill() record each action they make for a described entry in m_bound beside
 * a pointer to that entry, and refresh() runs over those pairs. The described entries must
 * therefore stay in place for as long as this object lives.
 */
#include "app/MenuBar.h"

#include "shell/VeltoCommands.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

MenuBar::MenuBar(QWidget &window, VeltoCommands &commands, const QHash<KeyCommand, QAction *> &provided)
    : QObject(&window)
    , m_window(window)
    , m_commands(commands)
    , m_provided(provided)
{
    m_bar = menuBarOf(window);
    for (const CommandMenu &described : commands.menus()) {
        QMenu *menu = m_bar->addMenu(described.title);
        menu->setObjectName(described.id);
        m_menus.insert(described.id, menu);
        fill(*menu, described.entries);
        connect(menu, &QMenu::aboutToShow, this, &MenuBar::refresh);
    }
    connect(&commands, &VeltoCommands::changed, this, &MenuBar::refresh);
    // bind() sets neither the enabled state nor visibility nor the checkmark, so this first pass
    // is needed before anything is shown.
    refresh();
}

QMenuBar *MenuBar::menuBarOf(QWidget &window)
{
    // QMainWindow makes its menu bar on first request; the other path does the same for a plain
    // window, and a second call finds the bar already set on the layout.
    if (auto *main = qobject_cast<QMainWindow *>(&window))
        return main->menuBar();
    QLayout *layout = window.layout();
    if (!layout) {
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (auto *bar = qobject_cast<QMenuBar *>(layout->menuBar()))
        return bar;
    auto *bar = new QMenuBar(&window);
    layout->setMenuBar(bar);
    return bar;
}

void MenuBar::fill(QMenu &menu, const QList<MenuEntry> &entries)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider: menu.addSeparator(); break;
        case MenuEntry::Kind::section: menu.addSection(entry.currentTitle()); break;
        case MenuEntry::Kind::command:
            if (QAction *action = bind(entry))
                menu.addAction(action);
            break;
        case MenuEntry::Kind::submenu: {
            QMenu *sub = menu.addMenu(entry.currentTitle());
            sub->setObjectName(entry.id);
            m_menus.insert(entry.id, sub);
            // A submenu's title, enabling and visibility belong to its menu action, so binding
            // that action lets refresh() treat the submenu like a command.
            m_bound.append({sub->menuAction(), &entry});
            m_byId.insert(entry.id, sub->menuAction());
            fill(*sub, entry.entries);
            if (entry.makeEntries) {
                // The lambda refers to the described entry itself, not to a copy, and asks it for
                // a new list at each opening. The made items use just their title and run function
                // and are not in m_bound, so refresh() does not touch them.
                connect(sub, &QMenu::aboutToShow, this, [this, sub, &entry] {
                    sub->clear(); // deletes the entries it made last time
                    QList<MenuEntry> &made = m_madeEntries[sub];
                    made = entry.makeEntries();
                    for (const MenuEntry &item : std::as_const(made)) {
                        auto *action = sub->addAction(QString(item.currentTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
                        connect(action, &QAction::triggered, this, [run = item.run] {
                            if (run)
                                run();
                        });
                    }
                });
            }
            break;
        }
        }
    }
}

// The window's own action wins when the entry's key has one. It goes into m_byId but not m_bound,
// so its text and state stay with the window. Otherwise an entry without a run function gives
// null, which fill() skips, and the rest get a new action owned by the window.
QAction *MenuBar::bind(const MenuEntry &entry)
{
    if (entry.key) {
        if (QAction *own = m_provided.value(*entry.key)) {
            m_byId.insert(entry.id, own);
            return own;
        }
    }
    if (!entry.run)
        return nullptr;
    auto *action = new QAction(entry.currentTitle(), &m_window);
    action->setObjectName(entry.id);
    if (entry.key) {
        action->setShortcuts(KeyBindings::keys(*entry.key));
        action->setShortcutContext(Qt::WindowShortcut);
        // On the window too, so the keys work wherever the menu bar is drawn (or hidden).
        m_window.addAction(action);
    }
    action->setCheckable(entry.checked != nullptr);
    connect(action, &QAction::triggered, this, [run = entry.run] { run(); });
    m_bound.append({action, &entry});
    m_byId.insert(entry.id, action);
    return action;
}

QAction *MenuBar::action(const QString &id) const
{
    return m_byId.value(id);
}

QMenu *MenuBar::menu(const QString &id) const
{
    return m_menus.value(id);
}

void MenuBar::refresh()
{
    for (const auto &[action, entry] : std::as_const(m_bound)) {
        // The QPointer becomes null when Qt has deleted the action, for instance along with its
        // menu, and the row is then passed over.
        if (action)
            refreshEntry(*action, *entry);
    }
}

void MenuBar::refreshEntry(QAction &action, const MenuEntry &entry)
{
    // Titles have no mnemonics: "&" in a workspace or file name stays a character.
    QString title = entry.currentTitle();
    // Qt reads a single "&" as a mnemonic mark, so "R&D" is stored as "R&&D" and drawn as "R&D".
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (action.text() != title)
        action.setText(title);
    action.setEnabled(entry.isEnabled());
    action.setVisible(entry.isVisible());
    // setChecked() does not emit triggered, so updating the mark does not run the command. An
    // entry without a checked state is left alone.
    if (const std::optional<bool> checked = entry.isChecked())
        action.setChecked(*checked);
}
