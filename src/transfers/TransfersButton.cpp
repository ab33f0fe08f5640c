/*
 * Sets the button up flat and hidden until something shows it.
 */
#include "transfers/TransfersButton.h"

TransfersButton::TransfersButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    hide();
}
