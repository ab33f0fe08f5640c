/*
 * Turns lists of MenuEntry into a QMenu and runs the command the user picks. fill() copies the
 * list into shared storage, and fillFrom() walks it, calling itself for submenus and giving each
 * command's action a share of that copy. Titles, visibility, enabled and check states are read
 * once while the menu is built, so an open menu shows a snapshot. forItems() takes its entries
 * from ItemMenu with the shared ContextMenuHooks, to which installWindowHooks() adds the parts
 * that need a window.
 */
#include "views/ContextMenu.h"

#include "shell/KeyBindings.h"
#include "shell/VeltoApp.h"
#include "shell/ContextMenuHooks.h"
#include "shell/ItemMenu.h"
#include "widgets/PlainMessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

namespace ContextMenu {
namespace {

QIcon swatchIcon(const QColor &color)
{
    // The circle spans 3.5 to 20.5 in a 24 pixel square, which leaves room for the outline and its
    // smoothing.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(130));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
    return QIcon(pixmap);
}

QString shownTitle(const MenuEntry &entry)
{
    // Titles have no mnemonics: "&" in a file or host name stays a character.
    QString title = entry.currentTitle();
    // Done before the shortcut is appended, so only the title is escaped: "R&D" becomes "R&&D",
    // which the menu draws as "R&D".
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (entry.key) {
        const QString keys = KeyBindings::shortcutText(*entry.key);
        if (!keys.isEmpty())
            title += QLatin1Char('\t') + keys;
    }
    return title;
}

void fillFrom(QMenu &menu, const std::shared_ptr<const QList<MenuEntry>> &owner, const QList<MenuEntry> &entries)
{
    for (const MenuEntry &entry : entries) {
        if (!entry.isVisible())
            continue;
        switch (entry.kind) {
        case MenuEntry::Kind::divider: menu.addSeparator(); break;
        case MenuEntry::Kind::section: {
            // Not QMenu::addSection: several styles draw a section as a bare line.
            QAction *heading = menu.addAction(entry.currentTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
            heading->setEnabled(false);
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
            break;
        }
        case MenuEntry::Kind::submenu: {
            QMenu *sub = menu.addMenu(shownTitle(entry));
            sub->setObjectName(entry.id);
            sub->menuAction()->setObjectName(entry.id);
            sub->setEnabled(entry.isEnabled());
            // The submenu shares the same owner instead of a copy of its own, because its entries
            // lie inside the top list.
            fillFrom(*sub, owner, entry.entries);
            break;
        }
        case MenuEntry::Kind::command: {
            QAction *action = menu.addAction(shownTitle(entry));
            action->setObjectName(entry.id);
            // A command with nothing to run is shown greyed out, whatever its own enabled state
            // says.
            action->setEnabled(entry.isEnabled() && entry.run);
            if (entry.swatch)
                action->setIcon(swatchIcon(*entry.swatch));
            // No value means the entry is not a toggle; false still makes it checkable, with the
            // mark off.
            if (const std::optional<bool> checked = entry.isChecked()) {
                action->setCheckable(true);
                action->setChecked(*checked);
            }
            // `owner` keeps the entry (and what its action captured) alive with the menu.
            const MenuEntry *described = &entry;
            QObject::connect(action, &QAction::triggered, &menu, [owner, described] {
                if (described->run)
                    described->run();
            });
            break;
        }
        }
    }
}

} // namespace

void fill(QMenu &menu, const QList<MenuEntry> &entries)
{
    // The menu must be filled from this copy, not from `entries`: the actions keep plain pointers
    // into the list, and the caller's list may be gone when one is triggered.
    auto owner = std::make_shared<const QList<MenuEntry>>(entries);
    fillFrom(menu, owner, *owner);
}

std::unique_ptr<QMenu> build(const QList<MenuEntry> &entries, QWidget *parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    fill(*menu, entries);
    return menu;
}

std::unique_ptr<QMenu> forItems(BrowserState &state, const QStringList &paths, QWidget *parent)
{
    auto menu = build(ItemMenu::entries(state, paths, ContextMenuHooks::shared()), parent);
    menu->setObjectName(paths.isEmpty() ? QStringLiteral("backgroundMenu") : QStringLiteral("itemMenu"));
    return menu;
}

void exec(BrowserState &state, const QStringList &paths, const QPoint &globalPos, QWidget *parent)
{
    // exec() blocks until the menu closes, so the local pointer keeps the menu alive just long
    // enough.
    const std::unique_ptr<QMenu> menu = forItems(state, paths, parent);
    menu->exec(globalPos);
}

void installWindowHooks()
{
    ContextMenuHooks::install([](ContextMenuHooks &hooks) {
        hooks.openInNewTab = [](const QString &folder) { Q_EMIT VeltoApp::shared().veltoNewTab(folder, nullptr); };
        hooks.choose = [](const QString &title, const QStringList &options) -> std::optional<int> {
            bool ok = false;
            // markup: none, the dialog's label (which guesses rich text) is left empty
            const QString chosen = QInputDialog::getItem(QApplication::activeWindow(), title, QString(), options, 0, false, &ok);
            if (!ok)
                return std::nullopt;
            // The dialog returns the chosen text, while the hook promises a position in `options`,
            // so the text is looked up again.
            const qsizetype index = options.indexOf(chosen);
            return index < 0 ? std::nullopt : std::optional<int>(int(index));
        };
        hooks.tell = [](const QString &message) {
            PlainMessageBox::warn(QApplication::activeWindow(), QStringLiteral("Velto"), message);
        };
    });
}

} // namespace ContextMenu
