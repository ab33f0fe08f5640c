/*
 * Lays out the pane's bottom bar and keeps it in step with two sources: the pane's BrowserState
 * and the FileOps engine. Loading and busy signals both lead to `updateActivity`, which reads both
 * sources afresh, so the order in which they arrive does not matter. Status text has its own path
 * through `updateStatus`.
 */
#include "window/StatusBar.h"

#include "browser/BrowserState.h"
#include "fileops/FileOps.h"
#include "widgets/PlainLabel.h"
#include "widgets/ActivityIndicator.h"
#include "window/PathBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

StatusBar::StatusBar(BrowserState &state, FileOps &ops, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_ops(ops)
{
    setFixedHeight(barHeight);
    setAutoFillBackground(false);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);

    m_pathBar = new PathBar(state);
    m_spinner = new ActivityIndicator;
    m_busy = new PlainLabel;
    m_busy->setForegroundRole(QPalette::PlaceholderText);
    m_status = new PlainLabel;
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // The Fixed policy holds the label at the width of its text, so a narrow bar takes the space
    // from the path bar, the one widget with a stretch factor.
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(m_pathBar, 1);
    row->addSpacing(8);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
    row->addWidget(m_status, 0, Qt::AlignVCenter);

    connect(&state, &BrowserState::loadingChanged, this, &StatusBar::updateActivity);
    connect(&ops, &FileOps::busyChanged, this, &StatusBar::updateActivity);
    connect(&state, &BrowserState::statusTextChanged, this, &StatusBar::updateStatus);
    // The signals report later changes only; these calls show the state as it already is.
    updateActivity();
    updateStatus();
}

void StatusBar::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QString StatusBar::statusText() const
{
    return m_status->text();
}

QString StatusBar::busyText() const
{
    // `isVisibleTo` asks whether the label would show if the bar did, so the answer holds even
    // while the window is hidden.
    return m_busy->isVisibleTo(this) ? m_busy->text() : QString();
}

bool StatusBar::showsActivity() const
{
    return m_spinner->isVisibleTo(this);
}

void StatusBar::updateActivity()
{
    const QString busy = m_ops.busy();
    m_busy->setText(busy);
    m_busy->setVisible(!busy.isEmpty());
    m_spinner->setVisible(!busy.isEmpty() || m_state.loading());
}

void StatusBar::updateStatus()
{
    m_status->setText(m_state.statusText());
}

void StatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The opaque base comes first, because the tint covers it at only 14 percent and automatic
    // background filling is off.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_active)
        return;
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.14);
    painter.fillRect(rect(), tint);
    painter.fillRect(QRect(0, 0, width(), 2), palette().color(QPalette::Highlight));
}
