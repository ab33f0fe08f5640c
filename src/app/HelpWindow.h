#pragma once

#include <QWidget>

// The "Velto Help" window (560×640). An empty shell until the help pages and the shortcut
// grid fill this class. Main thread.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
};
