#include "widgets/FocusRing.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QTabBar>

void paintFocusRing(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.restore();
}

FocusRingStyle::FocusRingStyle() = default;

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && widget && widget->hasFocus()) {
        // A button's ring goes round the whole button, not round its label.
        if (qobject_cast<const QAbstractButton *>(widget)) {
            paintFocusRing(*painter, widget->rect(), widget->palette());
            return;
        }
        if (qobject_cast<const QTabBar *>(widget)) {
            paintFocusRing(*painter, option->rect, widget->palette());
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
