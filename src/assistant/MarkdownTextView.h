#pragma once

#include "assistant/BoundedMarkdown.h"

#include <QWidget>

#include <memory>
#include <vector>

class MarkdownLayout;

// AI text as a widget of its own, on the transcript's bounded path (BoundedMarkdown): the
// answer card's local answer, the mail assistant's answer and the Info tab's summary. Painted
// by MarkdownLayout, as tall as its width needs, links opened through AssistantLinks.
//
// The text is cut before anything is laid out; from workerCharacters on it is read on a
// worker (nothing is shown until it arrives, and a text set meanwhile drops it). Only the
// runs in view are laid out and painted, when they first come into view; the others count
// at an estimate of their height until then, so the widget grows or shrinks a little as a
// scroll area around it shows them.
//
// Its text can be selected (drag, Shift+click, a double click for a word, Select All) and
// copied (Ctrl+C, the context menu, the primary selection); a selection is a pair of places
// in the runs' text, so it spans runs never laid out, and a text that continues the last
// keeps it. Code blocks and tables scroll sideways: Shift+wheel over them, and Left, Right,
// Home and End for the box last clicked. Main thread.
class MarkdownTextView : public QWidget
{
    Q_OBJECT

public:
    explicit MarkdownTextView(bool compact = false, QWidget *parent = nullptr,
                              MarkdownText::Reading reading = MarkdownText::Reading::blocks);
    ~MarkdownTextView() override;

    void setText(const QString &text);
    // The text as it was set (before the cut).
    QString text() const { return m_text; }
    // The text held, without its marks.
    QString plainText() const;
    // The selected part of the shown text (the runs' selectable text, a blank line apart).
    QString selectedText() const;
    void selectAll();
    void copySelection() const;
    // Where `offset` of the whole shown text (as Select All takes it) stands in the view;
    // lays out the run holding it.
    QPointF positionOf(int offset);

    // What is held and laid out, for the bounds tests check.
    bool isReading() const { return m_reading; }
    // Whether the text set last was read on a worker.
    bool readOnWorker() const { return m_readOnWorker; }
    qsizetype heldCharacters() const { return m_characters; }
    int runCount() const { return int(m_runs.size()); }
    // The weight (BoundedMarkdown) of the runs laid out so far.
    qsizetype laidOutWeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The text set last has been read (at once, or from the worker).
    void textRead();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Run;
    // A place in the text: a run and a position in its selectable text.
    struct Spot
    {
        int run = 0;
        int offset = 0;
        friend auto operator<=>(const Spot &, const Spot &) = default;
    };
    const QString &runText(const Run &run) const;
    qreal runTop(int index) const;
    // The place nearest to `point`, the run there laid out.
    Spot spotAt(const QPointF &point);
    bool hasSelection() const { return m_anchor != m_focus; }
    void selectionToPrimary() const;
    void take(MarkdownText::BoundedText bounded);
    qreal gap() const;
    qreal estimate(const Run &run, qreal width) const;
    // The run's height at `width`: measured when laid out at it, else the estimate.
    qreal heightOf(const Run &run, qreal width) const;
    MarkdownLayout &laidOut(Run &run, qreal width);
    // The run under `y` with its top, laid out; nothing when `y` is below the last.
    std::pair<Run *, qreal> runAt(qreal y);

    QString m_text;
    bool m_compact = false;
    MarkdownText::Reading m_readingMode = MarkdownText::Reading::blocks;
    bool m_reading = false;
    bool m_readOnWorker = false;
    int m_generation = 0;
    qsizetype m_characters = 0;
    std::vector<std::unique_ptr<Run>> m_runs;
    bool m_continues = false; // the text being read continues the one shown
    Spot m_anchor, m_focus;
    bool m_dragging = false, m_dragged = false;
    QPointF m_pressPoint;
    QString m_pressLink;
    Spot m_box{-1, -1}; // the box the keys scroll: its run and its number there
};
