#pragma once

#include <QToolButton>

// The toolbar's button for the transfer queue and its panel. Hidden while there is no queue
// to show; the transfers subsystem fills this class. Main thread.
class TransfersButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TransfersButton(QWidget *parent = nullptr);
};
