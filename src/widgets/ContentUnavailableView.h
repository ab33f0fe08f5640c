#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

// A centred message that stands where content would be: a large grey symbol, a title and
// an optional description ("Empty", "No matches", "Can't open this folder"). Main thread.
class ContentUnavailableView : public QWidget
{
    Q_OBJECT

public:
    explicit ContentUnavailableView(QWidget *parent = nullptr);

    // `symbol` names freedesktop icons, the first the theme has wins.
    void setContent(const QString &title, const QStringList &symbol, const QString &description = {});

    QString title() const;
    QString description() const;
    // The icon names of the symbol shown.
    QStringList symbol() const { return m_symbol; }

private:
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QStringList m_symbol;
};
