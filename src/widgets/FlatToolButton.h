#pragma once

#include <QStringList>
#include <QToolButton>

// The flat button of Velto's bars (the window's toolbar, the second pane's header, the
// preview window, the answer card, the mail and server views): an icon from the theme,
// raised only under the pointer, its tooltip shown as written and read out as its name.
// The focus ring is the application style's (FocusRingStyle). Main thread.
class FlatToolButton : public QToolButton
{
    Q_OBJECT

public:
    // Whether Tab stops on the button. Bars beside a view that keeps the keyboard (the
    // preview, the answer card, the second pane) leave their buttons to the mouse.
    enum class Keyboard { mouseOnly, tab };
    Q_ENUM(Keyboard)

    // `icon`: theme names, the first one found is used (none: the caller sets an icon).
    // `tip`: the tooltip, shown as plain text, and the accessible name.
    explicit FlatToolButton(const QStringList &icon = {}, const QString &tip = {},
                            Keyboard keyboard = Keyboard::mouseOnly, QWidget *parent = nullptr);
};
