#pragma once

#include <QMessageBox>

// A message box whose text and informative text are shown as written. QMessageBox's own
// helpers (warning(), information() …) and its informative text guess rich text, with
// links opened on a click; a message quoting a file name, a server or the model goes
// through here. Main thread.
class PlainMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    explicit PlainMessageBox(QWidget *parent = nullptr);
    PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons = NoButton,
                    QWidget *parent = nullptr);

    // Hides QMessageBox's own, which shows the text in a label that guesses rich text.
    void setInformativeText(const QString &text);

    // A modal warning with an OK button, in place of QMessageBox::warning().
    static void warn(QWidget *parent, const QString &title, const QString &text);

protected:
    void childEvent(QChildEvent *event) override;
};
