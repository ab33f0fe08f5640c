#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class BrowserState;
class PreviewPanel;
class QWidget;

// One pane's link to the shared preview panel. It hands the pane's wish to the panel
// whenever it changes: the pane's `preview` and, while that is set, its selection in display
// order and whether it browses a remote host. While the panel shows this pane, the preview
// follows the selection: when the selection moves off the item shown (an arrow key in the
// list, also one passed back from the panel), the first selected item is shown instead, so
// the panel never keeps showing an item that is no longer selected. Going away, the bridge
// closes the panel when its pane owns it (on the next turn of the event loop).
// Main thread; the tab makes one for the main pane, the second pane one for its own.
class PreviewBridge : public QObject
{
    Q_OBJECT

public:
    // `view` is the pane's widget: its window gets the keys the panel passes back.
    PreviewBridge(BrowserState &state, QWidget &view, PreviewPanel *panel = nullptr, QObject *parent = nullptr);
    ~PreviewBridge() override;

private:
    void update();
    void follow();

    QPointer<BrowserState> m_state;
    QPointer<QWidget> m_view;
    PreviewPanel &m_panel;
    // What was handed over last; nothing is handed over again for no change.
    std::optional<QString> m_path;
    QStringList m_selection;
    bool m_remote = false;
};
