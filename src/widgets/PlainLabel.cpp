#include "widgets/PlainLabel.h"

PlainLabel::PlainLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // The format first: the text never passes through the guess.
    setTextFormat(Qt::PlainText);
    setText(text);
}
