#include "mail/MailWindow.h"

MailWindow::MailWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Mail"));
}
