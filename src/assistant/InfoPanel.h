#pragma once

#include <QPointer>
#include <QWidget>

class BrowserState;
class QFormLayout;
class QLabel;

// The side panel's Info tab, in a first form: the one selected item's name, kind, size,
// modification date and folder, else what the pane shows and its status. Only what the
// listing already holds is shown. Main thread; the state outlives it.
class InfoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit InfoPanel(BrowserState *state, QWidget *parent = nullptr);

    QString heading() const;

private:
    void refresh();

    QPointer<BrowserState> m_state;
    QLabel *m_heading = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_modified = nullptr;
    QLabel *m_where = nullptr;
    QFormLayout *m_facts = nullptr;
};
