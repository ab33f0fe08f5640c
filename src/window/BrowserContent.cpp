/*
 * Holds one file view and replaces it when the state's view mode changes. The constructor calls
 * the same rebuild as the signal, so the first view is made like the later ones.
 */
#include "window/BrowserContent.h"

#include "browser/BrowserState.h"
#include "views/ColumnBrowserView.h"
#include "views/FileGridView.h"
#include "views/FileListView.h"

#include <QVBoxLayout>

BrowserContent::BrowserContent(BrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &BrowserState::viewModeChanged, this, &BrowserContent::rebuild);
    rebuild();
}

QWidget *BrowserContent::makeView(ViewMode mode, BrowserState &state)
{
    switch (mode) {
    case ViewMode::list: return new FileListView(state, false);
    case ViewMode::tree: return new FileListView(state, true);
    case ViewMode::columns: return new ColumnBrowserView(state);
    case ViewMode::grid: return new FileGridView(state);
    }
    // Reached only by a value outside the four modes; a flat list is shown then.
    return new FileListView(state, false);
}

bool BrowserContent::isStandIn(ViewMode mode, const QWidget *view)
{
    // True for a list found in columns or grid mode; list and tree use FileListView by right. A
    // null view gives false.
    return qobject_cast<const FileListView *>(view) && mode != ViewMode::list && mode != ViewMode::tree;
}

void BrowserContent::rebuild()
{
    // The same mode again keeps the view and whatever it holds.
    if (m_view && m_mode == m_state.viewMode())
        return;
    // Asked before the delete, since the focus goes with the old view.
    const bool hadFocus = m_view && m_view->hasFocus();
    // Deleted at once, which also takes it out of the layout, so two views never share the space.
    if (m_view)
        delete m_view;
    m_mode = m_state.viewMode();
    m_view = makeView(m_mode, m_state);
    layout()->addWidget(m_view);
    if (hadFocus)
        m_view->setFocus();
}
