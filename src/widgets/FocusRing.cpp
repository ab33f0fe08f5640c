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
        // The tab bar's ring goes round its current tab (drawControl).
        if (qobject_cast<const QTabBar *>(widget))
            return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // The arrows switch tabs while the bar has the keyboard: the ring marks the current one.
    if (element == CE_TabBarTab && widget && widget->hasFocus() && (option->state & State_Selected)
        && qobject_cast<const QTabBar *>(widget))
        paintFocusRing(*painter, QRectF(option->rect).adjusted(1, 1, -1, -1), widget->palette());
}
