#include "widgets/FlatToolButton.h"

#include "platform/IconTheme.h"
#include "widgets/PlainToolTip.h"

FlatToolButton::FlatToolButton(const QStringList &icon, const QString &tip, Keyboard keyboard, QWidget *parent)
    : QToolButton(parent)
{
    if (!icon.isEmpty())
        setIcon(IconTheme::icon(icon));
    if (!tip.isEmpty()) {
        setToolTip(plainToolTip(tip));
        // An icon alone says nothing to a screen reader; the tooltip's words do.
        setAccessibleName(tip);
    }
    setAutoRaise(true);
    setFocusPolicy(keyboard == Keyboard::tab ? Qt::TabFocus : Qt::NoFocus);
}
