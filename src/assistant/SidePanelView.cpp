/*
 * Builds the side column as a two-button switch above one tab widget and swaps that widget when
 * the state's side panel changes. A click only writes to BrowserState; its sidePanelChanged signal
 * brings control back to showChosenTab, which checks the matching button and builds the tab. The
 * constructor connects that signal before its own first call, and makes that call last because the
 * new tab goes into the finished layout. Once a tab has been chosen, just one of m_info and
 * m_assistant is set.
 */
#include "assistant/SidePanelView.h"

#include "ai/AISettings.h"
#include "assistant/AssistantPanel.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/InfoPanel.h"
#include "browser/BrowserState.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

SidePanelView::SidePanelView(BrowserState *state, AISettings *settings, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_settings(settings ? settings : &AISettings::shared())
{
    registerAssistantGlyphs();
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    const auto segment = [this](const QString &title, const QString &symbol) {
        auto *button = new QToolButton;
        button->setText(title);
        button->setIcon(symbolIcon(symbol, 14, palette().color(QPalette::Text)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return button;
    };
    m_infoButton = segment(QStringLiteral("Info"), QStringLiteral("dialog-information"));
    m_assistantButton = segment(QStringLiteral("Assistant"), QStringLiteral("velto-sparkles"));
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_group->addButton(m_infoButton);
    m_group->addButton(m_assistantButton);
    // The signal is clicked rather than toggled, so the setChecked in showChosenTab does not write
    // the state a second time.
    connect(m_infoButton, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setSidePanel(SidePanel::info);
    });
    connect(m_assistantButton, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->setSidePanel(SidePanel::assistant);
    });
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(8, 8, 8, 8);
    switchRow->setSpacing(0);
    switchRow->addWidget(m_infoButton);
    switchRow->addWidget(m_assistantButton);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(switchRow);
    layout->addWidget(line);

    if (state)
        connect(state, &BrowserState::sidePanelChanged, this, &SidePanelView::showChosenTab);
    showChosenTab();
}

QString SidePanelView::heading() const
{
    return m_info ? m_info->heading() : QString();
}

void SidePanelView::showChosenTab()
{
    if (!m_state)
        return;
    const bool assistant = m_state->sidePanel() == SidePanel::assistant;
    (assistant ? m_assistantButton : m_infoButton)->setChecked(true);
    // The chosen tab is already up when m_assistant's presence agrees with the choice and some tab
    // exists. The second half matters on the first call: with Info chosen and both pointers null,
    // the first half alone is true and no tab would be made.
    if (assistant == (m_assistant != nullptr) && (m_assistant || m_info))
        return;
    // The other tab goes with its view state, once the click that switched returns.
    for (QWidget *old : {static_cast<QWidget *>(m_info), static_cast<QWidget *>(m_assistant)}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // Cleared at once, because the hidden widget lives on until the event loop deletes it and
    // heading() must not read from it.
    m_info = nullptr;
    m_assistant = nullptr;
    QWidget *tab = nullptr;
    if (assistant) {
        tab = m_assistant = new AssistantPanel(*m_state, *m_settings);
        connect(m_assistant, &AssistantPanel::leaveRequested, this, &SidePanelView::leaveRequested);
    } else {
        tab = m_info = new InfoPanel(m_state, m_settings);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(tab, 1);
}
