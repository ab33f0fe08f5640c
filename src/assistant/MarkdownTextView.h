#pragma once

#include <QWidget>

#include <memory>

class MarkdownLayout;

// A Markdown answer as a widget of its own (the answer card's local answer and replies):
// painted by MarkdownLayout, as tall as its width needs, links opened through AssistantLinks.
// Main thread.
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

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    MarkdownLayout &layoutFor(int width) const;

    QString m_text;
    bool m_compact = false;
    mutable std::unique_ptr<MarkdownLayout> m_layout;
};
