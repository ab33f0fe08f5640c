#pragma once

#include "browser/Location.h"

#include <QPointer>
#include <QWidget>

class BrowserState;

// The pane's folder in its view mode. Each mode has its own view, made afresh when the mode
// changes (switching between list and tree builds a new table):
//   list, tree -> FileListView (views/FileListView)
//   columns    -> ColumnBrowserView (views/ColumnBrowserView)
//   grid       -> FileGridView (views/FileGridView)
// makeView() is the one place that maps modes to views. Main thread.
class BrowserContent : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserContent(BrowserState &state, QWidget *parent = nullptr);

    QWidget *view() const { return m_view; }
    ViewMode shownMode() const { return m_mode; }

    static QWidget *makeView(ViewMode mode, BrowserState &state);
    // Whether `view`, made for `mode`, is the list standing in for a view not built yet.
    static bool isStandIn(ViewMode mode, const QWidget *view);

private:
    void rebuild();

    BrowserState &m_state;
    ViewMode m_mode = ViewMode::list;
    QPointer<QWidget> m_view;
};
