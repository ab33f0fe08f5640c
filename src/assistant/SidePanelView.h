#pragma once

#include <QPointer>
#include <QWidget>

class AISettings;
class AssistantPanel;
class BrowserState;
class InfoPanel;
class QButtonGroup;
class QToolButton;

// The window's side panel (right-hand column, shown while the main pane's `showSidePanel` is
// true): a switch between Info and Assistant bound to the pane's `sidePanel`, then the chosen
// tab. The panel keeps no tab of its own: choosing a segment writes `sidePanel`, and any other
// writer (focusAssistant, Show Info) switches it the same way. Switching makes the chosen tab
// afresh, so a half-typed request does not outlive its tab. Main thread; the state outlives it.
class SidePanelView : public QWidget
{
    Q_OBJECT

public:
    // `settings` null: AISettings::shared().
    explicit SidePanelView(BrowserState *state, AISettings *settings = nullptr, QWidget *parent = nullptr);

    // The Info tab's heading; empty while the Assistant tab is shown.
    QString heading() const;
    InfoPanel *infoPanel() const { return m_info; }
    AssistantPanel *assistantPanel() const { return m_assistant; }
    QToolButton *infoButton() const { return m_infoButton; }
    QToolButton *assistantButton() const { return m_assistantButton; }

Q_SIGNALS:
    // The Assistant tab's field was left with Escape.
    void leaveRequested();

private:
    void showChosenTab();

    QPointer<BrowserState> m_state;
    QPointer<AISettings> m_settings;
    QToolButton *m_infoButton = nullptr;
    QToolButton *m_assistantButton = nullptr;
    QButtonGroup *m_group = nullptr;
    InfoPanel *m_info = nullptr;
    AssistantPanel *m_assistant = nullptr;
};
