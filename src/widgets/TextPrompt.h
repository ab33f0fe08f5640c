#pragma once

#include <QString>

#include <optional>

class QWidget;

// A modal prompt for one line of text: the message in bold, the informative text under it, a
// field 300 pixels wide that starts with `defaultValue` and has the focus, then the confirm
// button (the default one) and "Cancel". The answer is trimmed; none when it is blank or the
// prompt was cancelled. Main thread.
std::optional<QString> promptForText(const QString &message, const QString &informative, const QString &defaultValue,
                                     const QString &confirmTitle, QWidget *parent = nullptr);
