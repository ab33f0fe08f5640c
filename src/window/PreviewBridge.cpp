/*
 * Turns the pane's state signals into calls of PreviewPanel::show. update() compares path,
 * selection and remote flag with the copies from its last run and passes on only a change.
 * follow() handles selection changes: it may first set another preview path, and the
 * previewChanged that follows leads back to update().
 */
#include "window/PreviewBridge.h"

#include "browser/BrowserState.h"
#include "window/PreviewPanel.h"

#include <QWidget>

PreviewBridge::PreviewBridge(BrowserState &state, QWidget &view, PreviewPanel *panel, QObject *parent)
    : QObject(parent ? parent : &view)
    , m_state(&state)
    , m_view(&view)
    , m_panel(panel ? *panel : PreviewPanel::shared())
{
    connect(&state, &BrowserState::previewChanged, this, &PreviewBridge::update);
    connect(&state, &BrowserState::remoteChanged, this, &PreviewBridge::update);
    connect(&state, &BrowserState::selectionChanged, this, &PreviewBridge::follow);
    // The display order of the selection changes with the arrangement.
    connect(&state, &BrowserState::itemsChanged, this, &PreviewBridge::update);
    // Hands over a preview that was set before the signals were connected.
    update();
}

PreviewBridge::~PreviewBridge()
{
    // A pane already gone has closed the panel itself (PreviewPanel watches its owner).
    const QPointer<BrowserState> state = m_state;
    // The lambda captures no `this`, since it runs after the bridge is gone.
    QMetaObject::invokeMethod(
        &m_panel,
        [panel = &m_panel, state] {
            if (state)
                panel->closeIfOwner(state);
        },
        Qt::QueuedConnection);
}

void PreviewBridge::follow()
{
    if (!m_state)
        return;
    const std::optional<QString> &path = m_state->preview();
    // An empty selection leaves the preview as it is.
    if (path && m_panel.owner() == m_state && !m_state->shownSelection().isEmpty()
        && !m_state->shownSelection().contains(*path)) {
        // previewChanged hands the new item over.
        m_state->setPreview(m_state->selectedPaths().constFirst());
        return;
    }
    update();
}

void PreviewBridge::update()
{
    if (!m_state)
        return;
    const std::optional<QString> path = m_state->preview();
    const QStringList selection = path ? m_state->selectedPaths() : QStringList();
    const bool remote = m_state->remote() != nullptr;
    if (path == m_path && selection == m_selection && remote == m_remote)
        return;
    const bool hadPath = m_path.has_value();
    m_path = path;
    m_selection = selection;
    m_remote = remote;
    // With no path before or now there is nothing to end; a path that just vanished still goes to
    // show(), which closes the panel.
    if (!path && !hadPath)
        return;
    m_panel.show(*m_state, m_view, path, selection, remote);
}
