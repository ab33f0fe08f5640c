#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

class AISettings;
class BrowserState;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TranscriptView;

// The Assistant tab: the pane's chat agent as a conversation. Top to bottom: the "Turn on AI"
// card while no endpoint is set up, the transcript (or, while it is empty, what the assistant
// can do and the quick prompts), the place and selection it will work on with "New Chat",
// and the input with Send, or Stop while the agent runs.
//
// It holds no conversation of its own: the transcript, running and status live in the agent,
// the endpoint in AISettings. A half-typed request lives as long as the tab. Main thread; the
// state and the settings outlive it.
class AssistantPanel : public QWidget
{
    Q_OBJECT

public:
    AssistantPanel(BrowserState &state, AISettings &settings, QWidget *parent = nullptr);

    // Return in the field and the send button: a trimmed, non-empty request goes to the
    // agent while the endpoint is set up and no run is going; the field is emptied.
    void submit();

    QPlainTextEdit *input() const { return m_input; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *stopButton() const { return m_stop; }
    QFrame *setupCard() const { return m_setupCard; }
    QPushButton *addKeyButton() const { return m_addKey; }
    QPushButton *newChatButton() const { return m_newChat; }
    TranscriptView *transcript() const { return m_transcript; }
    QList<QPushButton *> quickPrompts() const { return m_prompts; }
    QString contextText() const;

Q_SIGNALS:
    // Escape in the field: the person is done typing, the keys go back to the pane.
    void leaveRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshContext();
    void fitInput();
    void addKey();

    BrowserState &m_state;
    QPointer<AISettings> m_settings;
    QWidget *m_cardHolder = nullptr;
    QFrame *m_setupCard = nullptr;
    QPushButton *m_addKey = nullptr;
    QStackedWidget *m_body = nullptr;
    QList<QPushButton *> m_prompts;
    QList<QPushButton *> m_selectionPrompts;
    TranscriptView *m_transcript = nullptr;
    QLabel *m_place = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_newChat = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QToolButton *m_send = nullptr;
    QToolButton *m_stop = nullptr;
};
