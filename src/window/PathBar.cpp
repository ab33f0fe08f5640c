#include "window/PathBar.h"

#include "browser/BrowserState.h"
#include "platform/Paths.h"

PathBar::PathBar(BrowserState &state, QWidget *parent)
    : QLabel(parent)
    , m_state(state)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(&state, &BrowserState::locationChanged, this, &PathBar::refresh);
    connect(&state, &BrowserState::remoteChanged, this, &PathBar::refresh);
    refresh();
}

QSize PathBar::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void PathBar::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PathBar::refresh()
{
    const Location &location = m_state.location();
    m_text = location.isResults() ? location.title() : Paths::abbreviatedWithTilde(location.folderPath());
    setToolTip(location.isResults() ? QString() : location.folderPath());
    elide();
}

void PathBar::elide()
{
    setText(fontMetrics().elidedText(m_text, Qt::ElideMiddle, std::max(0, width())));
}
