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
// scroll area around it shows them. Main thread.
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
    // The text held, without its marks, as Copy gives it.
    QString plainText() const;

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
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Run;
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
};
