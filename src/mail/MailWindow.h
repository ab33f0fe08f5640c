#pragma once

#include <QWidget>

// The Mail window (1200×800). An empty shell until web mail fills this class. Main thread.
class MailWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MailWindow(QWidget *parent = nullptr);
};
