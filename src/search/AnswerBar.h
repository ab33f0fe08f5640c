#pragma once

#include "core/Volumes.h"

#include <QFrame>
#include <QList>

class BrowserState;
class MarkdownTextView;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class ThinkingRow;
class TranscriptView;
class VolumeBar;

// The answer card over the bottom of a pane's content: the answer to a question typed into
// the search field. Hidden while the pane's `answerQuestion` is none. The header holds a bolt
// for an answer found while typing or one about volumes (else sparkles), the question (first
// letter in upper case, at most two lines), Stop while the quick agent runs, and Close. The
// answer area holds the local answer (Markdown) with one used-space bar per volume it speaks
// of, or "Counting files…" while a count runs; then the quick agent's transcript without the
// prompt (answers, a long one cut to its first 2,000 characters; step cards, to-do cards,
// errors, "Stopped."), and its busy row ("Thinking…" or its status) while it works and no step
// runs. It grows with its content from 20 to 280 px and scrolls beyond. The footer: "Continue
// in Chat", Copy (the answer without "**", enabled once there is an answer) and who answered:
// this computer also while a count runs, else the model.
//
// It changes state only through clearAnswer, continueInAssistant and the quick agent's stop.
// It places itself over the bottom of `over` (at most 720 px wide, 14 px from the sides and
// 10 px from the bottom) and follows its size. With motion on (widgets/Motion.h) it rises in
// from the bottom edge while it fades in, and leaves the same way when the question goes; a
// leaving card is already out of the state's view: clicks pass through it, and a new question
// brings it back at once. Main thread; the state outlives it.
class AnswerBar : public QFrame
{
    Q_OBJECT

public:
    AnswerBar(BrowserState &state, QWidget *over);

    static constexpr int maxWidth = 720;
    static constexpr int minAnswerHeight = 20, maxAnswerHeight = 280;

    QString questionText() const;
    // The question as the header shows it: at most two lines, the second cut with "…".
    QString shownQuestion() const;
    // The header's symbol: "velto-bolt" or "velto-sparkles".
    QString symbolName() const;
    // What the area says, as text: the local answer or the count's busy row, then the agent's
    // replies and errors, then its busy row.
    QString answerText() const;
    // The height the answer area takes for `contentHeight`: 20 to 280.
    static int answerHeight(int contentHeight);
    QList<VolumeBar *> volumeBars() const;
    TranscriptView *transcript() const { return m_transcript; }
    QWidget *answerArea() const;
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *closeButton() const { return m_close; }
    QPushButton *copyButton() const { return m_copy; }
    QString attributionText() const;
    // The text Copy puts on the clipboard: the local answer, else the agent's last reply,
    // with the bold markers "**" taken out.
    QString copyText() const;
    void copyAnswer();
    // Whether the card is on its way in or out.
    bool isMoving() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshQuestion();
    void place();
    void rebuildVolumes();
    // Shown: 1 in place and opaque, 0 below the pane's bottom edge and transparent.
    void moveTo(bool shown);
    void applyMotion();

    BrowserState &m_state;
    QString m_symbolName;
    QList<VolumeInfo> m_barVolumes;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_volumes = nullptr;
    ThinkingRow *m_counting = nullptr;
    TranscriptView *m_transcript = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_question = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    MarkdownTextView *m_answer = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_copy = nullptr;
    QLabel *m_attribution = nullptr;
    QVariantAnimation *m_motion = nullptr;
    QLabel *m_still = nullptr; // what the card showed when it began to leave, over its live content
    qreal m_shown = 1; // where the motion is: 0 out, 1 in
    bool m_leaving = false;
};
