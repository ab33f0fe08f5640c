#pragma once

#include <QLabel>

// A label that shows its text as written. QLabel guesses rich text by default, and rich text
// loads what it names: a name, a server's answer or the model's words holding
// <img src="/dev/zero"> would read forever. Every label of Velto is a PlainLabel; one that
// shows markup of Velto's own sets Qt::RichText with a comment saying so (the test
// labels_are_plain checks both), escaping every outside part with toHtmlEscaped().
class PlainLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};
