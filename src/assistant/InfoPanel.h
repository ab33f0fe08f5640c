#pragma once

#include <QPointer>
#include <QWidget>

class AISettings;
class BrowserState;
class QVBoxLayout;

// The side panel's Info tab. It decides what to describe, the first that applies: the one
// selected item (ItemInfo), several selected items (MultiInfo), the folder shown when nothing
// is selected (ItemInfo), or the result list's storage places (ResultsInfo; "Nothing
// selected" while it has none). A description of one item is made anew whenever another
// item takes its place, so its size and summary never outlive it. Main thread; the state
// outlives it.
class InfoPanel : public QWidget
{
    Q_OBJECT

public:
    // `ai` null: AISettings::shared().
    explicit InfoPanel(BrowserState *state, AISettings *ai = nullptr, QWidget *parent = nullptr);

    // What is described: the item's name, "3 items", the result list's title, or "Nothing selected".
    QString heading() const;
    // The description shown now (an ItemInfo, MultiInfo, ResultsInfo or the placeholder).
    QWidget *content() const { return m_content; }

private:
    void refresh();

    QPointer<BrowserState> m_state;
    QPointer<AISettings> m_ai;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QString m_identity;
};
