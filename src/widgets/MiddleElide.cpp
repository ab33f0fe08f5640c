/*
 * Shortens a text that is too wide and paints the result as one line. The label keeps its full
 * text and works out the short form from its present width at each paint, so a resize needs no
 * bookkeeping. The fitting first tries to cut only a quoted name, and falls back to cutting the
 * whole text.
 */
#include "widgets/MiddleElide.h"

#include <QPainter>

namespace MiddleElide {

QString fit(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Without an opening quote both stay -1, and the test below fails; so it does for a missing
    // closing quote and for empty quotes, where close is open + 1.
    const qsizetype open = text.indexOf(QChar(0x201C));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QChar(0x201D), open + 1);
    if (close > open + 1) {
        const QString before = text.left(open + 1);
        const QString name = text.mid(open + 1, close - open - 1);
        const QString after = text.mid(close);
        const int around = metrics.horizontalAdvance(before) + metrics.horizontalAdvance(after);
        // Three letters at each end of the name and the ellipsis: less tells nothing.
        const int leastName = metrics.horizontalAdvance(name.left(3) + QChar(0x2026) + name.right(3));
        if (around + leastName <= width) {
            // elidedText measures in fractions; a pixel to spare keeps it from cutting more.
            const QString shortName = metrics.elidedText(name, Qt::ElideMiddle, width - around);
            // The joined text is measured again because the widths of its pieces need not add up
            // to its own.
            if (metrics.horizontalAdvance(before + shortName + after) <= width)
                return before + shortName + after;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

} // namespace MiddleElide

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // QLabel would ask for the whole text's width; 20 pixels let a layout squeeze the label until
    // the text is cut.
    return {20, QLabel::minimumSizeHint().height()};
}

QString MiddleElidedLabel::shownText() const
{
    return MiddleElide::fit(text(), fontMetrics(), contentsRect().width());
}

void MiddleElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}
