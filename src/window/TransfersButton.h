#pragma once

#include <QPointer>
#include <QToolButton>

class BrowserState;
class QFrame;
class QVariantAnimation;
class TransferManager;
class TransfersPanel;

// The toolbar's button for the transfer queue. Its symbol: a progress ring over the pending
// jobs while any is pending (at least a small arc, moving smoothly over a quarter second),
// else a warning while a failed job stays in the list, a check mark when all finished well,
// and two arrows when there were none. The tooltip counts the transfers in progress.
//
// Clicking toggles the pane's `showTransfers`, and the transfers panel pops up below the
// button exactly while that flag is true: commands that queue a transfer set it to open
// the panel, and closing the panel clears it. Main thread.
class TransfersButton : public QToolButton
{
    Q_OBJECT

public:
    TransfersButton(BrowserState &state, TransferManager &manager, QWidget *parent = nullptr);
    ~TransfersButton() override;

    // Another pane of the window (the second pane) whose transfers also open this panel;
    // none to stop following one.
    void followPane(BrowserState *pane);

    // What the button shows: "ring", or the symbol's name.
    QString symbolName() const;
    // The panel while it is shown, else null.
    TransfersPanel *panel() const;

    static constexpr int symbolSize = 17;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showOrHidePanel();
    void placePopup();
    void paintRing(double fraction);

    BrowserState &m_state;
    TransferManager &m_manager;
    QPointer<BrowserState> m_followed;
    QFrame *m_popup = nullptr;
    QPointer<QObject> m_popupWatch; // clears the pane's flag when the popup hides
    TransfersPanel *m_panel = nullptr;
    QVariantAnimation *m_ring = nullptr;
    QString m_symbol;
    // The person opened the panel with the button: it takes the keyboard as a popup. Opened
    // by a transfer starting, it shows without taking the keyboard from the list.
    bool m_openedByClick = false;
};
