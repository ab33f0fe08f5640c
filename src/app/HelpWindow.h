#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QScrollArea;

// The "Velto Help" window (560×640, never smaller than 520×480; the guide scrolls): a header
// with the version, six short topics, the keyboard shortcuts and two support links. The
// shortcut grid is made from KeyBindings::all(), one binding a row in the table's order (the
// whole table, some with several keys, is too wide for two a row), and the topics name their
// keys from the same table, so the help never disagrees with the keys.
// It reads nothing else and changes nothing. Main thread.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    struct Topic
    {
        QStringList icons; // theme icon names, the first the theme has is shown
        QString title;
        QString body;
    };
    static QList<Topic> topics();
    // The keys of a binding as the grid shows them: every key sequence, " / " between.
    static QString keysText(const QList<QKeySequence> &keys);

    explicit HelpWindow(QWidget *parent = nullptr);

    QLabel *versionLine() const { return m_version; }
    // Row r holds binding r: its keys, then its title.
    QGridLayout *shortcutGrid() const { return m_grid; }
    // Scrolls the guide so the shortcut table's title is at the top.
    void showShortcuts();
    // Where that title stands in the scrolled view now (0: at its top).
    int shortcutsTop() const;

private:
    QScrollArea *m_scroll = nullptr;
    QLabel *m_shortcutsTitle = nullptr;
    QLabel *m_version = nullptr;
    QGridLayout *m_grid = nullptr;
};
