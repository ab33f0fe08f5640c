#pragma once

#include "window/TransferRow.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TransferManager;

// The content of the transfers popover, 400 pixels wide: the header "Transfers" with
// "Clear" while any job is finished, a divider, then one TransferRow per job of the queue,
// newest first, in a list at most 360 pixels high, or the empty state "No transfers".
// Rows are kept while their job stays in the queue and redrawn on every tick of the
// manager; the list is rebuilt only when jobs come or go. Main thread.
class TransfersPanel : public QWidget
{
    Q_OBJECT

public:
    // `showItems` shows the created items of a finished job in a file view; none: the
    // pane hand-off "Show in Folder".
    explicit TransfersPanel(TransferManager &manager, TransferRow::ShowItems showItems = {}, QWidget *parent = nullptr);

    // The parts, for tests.
    QPushButton *clearButton() const { return m_clear; }
    QWidget *emptyState() const { return m_empty; }
    QScrollArea *list() const { return m_scroll; }
    // The rows in list order.
    QList<TransferRow *> rows() const;

    static constexpr int panelWidth = 400;
    static constexpr int listMaxHeight = 360;

private:
    void rebuild();
    void refresh();

    TransferManager &m_manager;
    TransferRow::ShowItems m_showItems;
    QPushButton *m_clear = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QHash<QUuid, TransferRow *> m_rows;
};
