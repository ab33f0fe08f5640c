#pragma once

#include <QProxyStyle>

class QPainter;
class QPalette;
class QRectF;

// How Velto draws the widget that has the keyboard: a two-pixel ring in the desktop's focus
// colour (the palette's Highlight), rounded, just inside `rect`. Main thread.
void paintFocusRing(QPainter &painter, const QRectF &rect, const QPalette &palette);

// The application's style with that ring on buttons and tab bars, which the desktop's style
// marks with a faint line or not at all. The file views keep theirs (they draw none). Set
// once by the program on the application (QApplication::setStyle), over the default style.
class FocusRingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FocusRingStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
