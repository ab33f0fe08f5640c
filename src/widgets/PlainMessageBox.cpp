#include "widgets/PlainMessageBox.h"

#include <QChildEvent>
#include <QLabel>

PlainMessageBox::PlainMessageBox(QWidget *parent)
    : QMessageBox(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainMessageBox::PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                                 QWidget *parent)
    : QMessageBox(icon, title, QString(), buttons, parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

void PlainMessageBox::setInformativeText(const QString &text)
{
    // QMessageBox makes the label on the first non-empty text and sets it through the guess:
    // a blank goes through the guess, the text itself only once every label is plain.
    if (!text.isEmpty()) {
        QMessageBox::setInformativeText(QStringLiteral(" "));
        const auto labels = findChildren<QLabel *>();
        for (QLabel *label : labels)
            label->setTextFormat(Qt::PlainText);
    }
    QMessageBox::setInformativeText(text);
}

void PlainMessageBox::warn(QWidget *parent, const QString &title, const QString &text)
{
    PlainMessageBox box(Warning, title, text, Ok, parent);
    box.exec();
}

void PlainMessageBox::childEvent(QChildEvent *event)
{
    // Every label the box gets is plain, whichever way its text reaches it.
    if (event->added())
        if (auto *label = qobject_cast<QLabel *>(event->child()))
            label->setTextFormat(Qt::PlainText);
    QMessageBox::childEvent(event);
}
