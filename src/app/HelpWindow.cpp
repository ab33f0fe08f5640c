#include "app/HelpWindow.h"

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Velto Help"));
}
