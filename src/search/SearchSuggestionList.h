#pragma once

#include <QFrame>
#include <QPointer>

class BrowserState;
class MountWatcher;
class QLineEdit;
class QListWidget;
class SearchSuggestions;

namespace Insights {
class VolumeCache;
}

// The suggestion list under the window's search field, over the tab's content. It is wanted
// once the field is given the keyboard by a click or a shortcut, or is typed into (also
// with an empty field; not when a window or panel merely hands the keyboard back), shows
// while there are rows, and
// goes away when the field loses the keyboard, on Escape (until the text is edited again),
// when the typed text is submitted and when a row is chosen.
//
// The field keeps the keyboard throughout: Down and Up move the highlight (Up from the first
// row leaves the list), Return chooses the highlighted row and, with none highlighted, is the
// field's own Return. A click chooses a row too. The highlight follows its row's identity
// while the rows are rebuilt. Choosing puts the row's completion into the field (the pane's
// filter) and emits `chosen`, which the window submits as if typed.
//
// Main thread; a child of `host`, which outlives it, as does the field.
class SearchSuggestionList : public QFrame
{
    Q_OBJECT

public:
    SearchSuggestionList(BrowserState &state, QLineEdit &field, QWidget &host, Insights::VolumeCache &cache,
                         MountWatcher *mounts);
    ~SearchSuggestionList() override;

    static constexpr int minWidth = 380, maxRows = 12;

    SearchSuggestions &suggestions() const { return *m_suggestions; }
    QListWidget *list() const { return m_list; }
    // The row highlighted by the keys; -1: none.
    int highlighted() const;
    // Chooses the row at `index` as a click does.
    void choose(int index);

Q_SIGNALS:
    void chosen(const QString &completion);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setWanted(bool wanted);
    void fill();
    void place();
    void moveHighlight(int step);

    QPointer<BrowserState> m_state;
    QLineEdit &m_field;
    QWidget &m_host;
    SearchSuggestions *m_suggestions = nullptr;
    QListWidget *m_list = nullptr;
    QString m_highlight; // the identity of the highlighted row; empty: none
};
