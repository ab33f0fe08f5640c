/*
 * Keeps the second pane and the active flag, signalling only real changes.
 */
#include "window/PaneModel.h"

#include "browser/BrowserState.h"

BrowserState *PaneModel::other() const
{
    return m_other;
}

void PaneModel::setOther(BrowserState *state)
{
    if (state == m_other)
        return;
    if (m_other)
        m_other->deleteLater();
    if (state)
        state->setParent(this);
    m_other = state;
    Q_EMIT otherChanged();
}

void PaneModel::setActiveOther(bool value)
{
    if (value == m_activeOther)
        return;
    m_activeOther = value;
    Q_EMIT activeOtherChanged();
}

BrowserState *PaneModel::activeState(BrowserState *main) const
{
    // The flag can outlast the second pane, so both are tested; without a second pane `main` is
    // the answer.
    return m_activeOther && m_other ? m_other.data() : main;
}
