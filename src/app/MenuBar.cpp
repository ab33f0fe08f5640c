#include "app/MenuBar.h"

#include "app/Scenes.h"
#include "window/BrowserWindow.h"

#include <QMenuBar>

void installMenuBar(BrowserWindow &window, Scenes &scenes)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    QAction *newWindow = file->addAction(QStringLiteral("New Window"), &scenes, &Scenes::newWindow);
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addAction(window.newTabAction());
    file->addSeparator();
    file->addAction(window.closeTabAction());
    QAction *closeWindow = file->addAction(QStringLiteral("Close Window"), &window, &QWidget::close);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("Quit"), &scenes, &Scenes::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *windows = bar->addMenu(QStringLiteral("&Window"));
    windows->addAction(window.nextTabAction());
    windows->addAction(window.previousTabAction());
    windows->addSeparator();
    // The scene keys belong to the scenes (they work in every window): shown here, not bound.
    windows->addAction(QStringLiteral("Activity\tCtrl+Shift+L"), &scenes, &Scenes::showActivity);
    windows->addAction(QStringLiteral("Mail\tCtrl+Shift+M"), &scenes, &Scenes::showMail);
    windows->addAction(QStringLiteral("Velto Help"), &scenes, &Scenes::showHelp);
    windows->addAction(QStringLiteral("Settings\u2026"), &scenes, &Scenes::showSettings);
}
