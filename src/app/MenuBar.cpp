#include "app/MenuBar.h"

#include "app/KeyBindings.h"
#include "app/Scenes.h"
#include "window/BrowserWindow.h"

#include <QMenuBar>

void installMenuBar(BrowserWindow &window, Scenes &scenes)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    QAction *newWindow = file->addAction(QStringLiteral("New Window"), &scenes, &Scenes::newWindow);
    newWindow->setShortcuts(KeyBindings::keys(KeyCommand::newWindow));
    file->addAction(window.newTabAction());
    file->addSeparator();
    file->addAction(window.closeTabAction());
    QAction *closeWindow = file->addAction(QStringLiteral("Close Window"), &window, &QWidget::close);
    closeWindow->setShortcuts(KeyBindings::keys(KeyCommand::closeWindow));
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("Quit"), &scenes, &Scenes::quit);
    quit->setShortcuts(KeyBindings::keys(KeyCommand::quit));

    QMenu *windows = bar->addMenu(QStringLiteral("&Window"));
    windows->addAction(window.nextTabAction());
    windows->addAction(window.previousTabAction());
    windows->addSeparator();
    // The scene keys belong to the scenes (they work in every window): shown here, not bound.
    windows->addAction(QStringLiteral("Activity\t") + KeyBindings::shortcutText(KeyCommand::showActivity), &scenes,
                       &Scenes::showActivity);
    windows->addAction(QStringLiteral("Mail\t") + KeyBindings::shortcutText(KeyCommand::showMail), &scenes,
                       &Scenes::showMail);
    windows->addAction(QStringLiteral("Velto Help"), &scenes, &Scenes::showHelp);
    windows->addAction(QStringLiteral("Settings\u2026"), &scenes, &Scenes::showSettings);
}
