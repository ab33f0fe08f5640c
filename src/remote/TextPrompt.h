#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// A small modal question for one line of text: a folder's or an item's new name on a server,
// a saved workspace's new name. The caller gives every text but "Cancel". The field has the
// keyboard and the default value from the start; Return confirms.
class TextPrompt : public QDialog
{
    Q_OBJECT

public:
    TextPrompt(const QString &message, const QString &informative, const QString &defaultValue,
               const QString &confirmTitle, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // After the dialog ended: the field's text without white space and line breaks at its ends
    // when confirmed and not blank; none when cancelled or blank.
    std::optional<QString> answer() const;

private:
    QLineEdit *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Shows the prompt modally over `parent` and returns its answer. Main thread.
std::optional<QString> promptForText(const QString &message, const QString &informative, const QString &defaultValue,
                                     const QString &confirmTitle, QWidget *parent = nullptr);
