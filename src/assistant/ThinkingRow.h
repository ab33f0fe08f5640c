#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// The pulsing one-line busy row: a sparkle that swells and fades over 0.8 s, back and forth,
// and the text in the secondary colour, elided at the right. It animates only while visible.
// Main thread.
class ThinkingRow : public QWidget
{
    Q_OBJECT

public:
    explicit ThinkingRow(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_text;
    QTimer m_animation;
    QElapsedTimer m_clock;
};
