#pragma once

#include "core/PreviewContent.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class BrowserState;
class PreviewWindow;
class QKeyEvent;
class QWidget;

// The one preview panel of the process and who owns it. Any pane asks for a preview by
// setting its BrowserState::preview to a path and ends it by clearing it; each pane's
// PreviewBridge hands that wish to show(). The panel belongs to at most one pane at a time:
// a new owner takes it over and the former owner's `preview` is cleared on the next turn
// of the event loop, so its bridge never reopens the panel.
//
// `generation` counts every show() with a path and every closePreview(): the late second
// hide that follows a close (lateHideMs later) is skipped when either came in between, so
// closing and at once showing again keeps the panel open.
//
// Main thread only. shared() is made on first use; a test makes its own.
class PreviewPanel : public QObject
{
    Q_OBJECT

public:
    // Starts reading what the panel shows of an item (PreviewContent::start unless a test
    // puts its own in).
    using Loader = std::function<QFuture<PreviewData>(const PreviewRequest &request)>;

    static PreviewPanel &shared();
    explicit PreviewPanel(QObject *parent = nullptr);
    ~PreviewPanel() override;

    // The owner pane's wish as its bridge sees it: `path` none ends this pane's preview (and
    // nothing else). Otherwise the panel shows the pane's selection (display order) when it
    // holds `path`, else `path` alone, and always `path` alone for a remote pane, starting
    // at `path`; it opens and takes the keyboard when it was hidden. `window` is the pane's
    // widget, whose window gets the keys the panel passes back.
    void show(BrowserState &state, QWidget *window, const std::optional<QString> &path, const QStringList &selection,
              bool isRemote);
    // Hides the panel and ends its owner's preview (on the next turn of the event loop).
    void closePreview();
    // closePreview() when `state` owns the panel (a bridge going away).
    void closeIfOwner(const BrowserState *state);

    // A key pressed in the panel: Space and Escape close it; Left and Right step through
    // two or more items inside the panel; the arrows otherwise go to the owner pane (the
    // tree and columns commands, else its window's focused view), so its selection moves
    // while the panel is in front. Returns whether the key was taken.
    bool handlePanelKey(const QKeyEvent &event);
    // The panel's window was closed by its own close button: the owner's preview ends.
    void panelWillClose();

    BrowserState *owner() const;
    QWidget *ownerWindow() const { return m_ownerWindow; }
    const QStringList &items() const { return m_items; }
    int generation() const { return m_generation; }
    // Late hides scheduled by closePreview that have not run yet.
    int pendingLateHides() const { return m_pendingLateHides; }
    // The panel's window; null until the first show().
    PreviewWindow *window() const { return m_window; }
    bool isVisible() const;

    const Loader &loader() const { return m_loader; }
    void setLoader(Loader loader) { m_loader = std::move(loader); }

    static constexpr int lateHideMs = 250;

Q_SIGNALS:
    // The owner changed (also to none).
    void ownerChanged();

private:
    void setOwner(BrowserState *state, QWidget *window);
    void releaseOwner(QPointer<BrowserState> former);
    void recheckHidden(int generation);
    void hideWindow();

    QPointer<BrowserState> m_owner;
    QPointer<QWidget> m_ownerWindow;
    QMetaObject::Connection m_ownerGone;
    QStringList m_items;
    int m_generation = 0;
    int m_pendingLateHides = 0;
    PreviewWindow *m_window = nullptr; // owned; a top-level window without a parent
    Loader m_loader;
};
