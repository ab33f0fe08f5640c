#include "widgets/PlainToolTip.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside markup of our own, so the guess is right and shows the text as written.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
