#pragma once

#include <QLabel>

class BrowserState;

// The pane's place in the status bar. For now the path as text (the home folder written
// "~", a result list's title), cut in the middle when narrow; the crumbs, their menus and
// the typed-path mode replace this class. Main thread; the state outlives it.
class PathBar : public QLabel
{
    Q_OBJECT

public:
    explicit PathBar(BrowserState &state, QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void elide();

    BrowserState &m_state;
    QString m_text;
};
