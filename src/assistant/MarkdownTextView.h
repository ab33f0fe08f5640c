#pragma once

#include <QWidget>

#include <memory>

class MarkdownLayout;

// A Markdown answer as a widget of its own (the answer card's local answer and replies):
// painted by MarkdownLayout, as tall as its width needs, links opened through AssistantLinks.
// Its text can be selected (drag, Shift+click, a double click for a word, Select All) and
// copied (Ctrl+C, the context menu); a text that continues the last keeps the selection.
// Code blocks and tables scroll sideways: Shift+wheel over them, and Left, Right, Home and End
// for the box last clicked. Main thread.
class MarkdownTextView : public QWidget
{
    Q_OBJECT

public:
    explicit MarkdownTextView(bool compact = false, QWidget *parent = nullptr);
    ~MarkdownTextView() override;

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The text without its marks, as Copy gives it.
    QString plainText() const;
    QString selectedText() const;
    void selectAll();
    void copySelection() const;
    // The layout at the current width: its boxes and selectable text.
    const MarkdownLayout &markdown() const { return layoutFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    MarkdownLayout &layoutFor(int width) const;
    void selectionToPrimary() const;

    QString m_text;
    bool m_compact = false;
    mutable std::unique_ptr<MarkdownLayout> m_layout;
    int m_anchor = 0, m_focus = 0;
    bool m_dragging = false, m_dragged = false;
    QPointF m_pressPoint;
    QString m_pressLink;
    int m_box = -1; // the box the keys scroll
};
