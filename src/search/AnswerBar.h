#pragma once

#include <QFrame>

class BrowserState;
class MarkdownTextView;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// The answer card over the bottom of a pane's content: the answer to a question typed into
// the search field. Hidden while the pane's `answerQuestion` is none. It shows the question
// (first letter in upper case), the local answer (Markdown) or "Counting files…" while a
// count runs, then the quick agent's replies and "Thinking…" (or its status) while it works;
// Stop while the agent runs, Close; "Continue in Chat", Copy (the answer without "**") and
// who answered. It changes state only through clearAnswer, continueInAssistant and the quick
// agent's stop.
//
// A first form: the volumes' space bars and the transcript's step cards come with the search
// subsystem. It places itself over the bottom of `over` (at most 720 px wide, 14 px from the
// sides and 10 px from the bottom) and follows its size. Main thread; the state outlives it.
class AnswerBar : public QFrame
{
    Q_OBJECT

public:
    AnswerBar(BrowserState &state, QWidget *over);

    static constexpr int maxWidth = 720;
    static constexpr int minAnswerHeight = 20, maxAnswerHeight = 280;

    QString questionText() const;
    QString answerText() const;
    QString attributionText() const;
    // The text Copy puts on the clipboard: the local answer, else the agent's last reply,
    // with the bold markers "**" taken out.
    QString copyText() const;
    void copyAnswer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    BrowserState &m_state;
    QToolButton *m_symbol = nullptr;
    QLabel *m_question = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    MarkdownTextView *m_answer = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_copy = nullptr;
    QLabel *m_attribution = nullptr;
};
