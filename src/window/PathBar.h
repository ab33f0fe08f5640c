#pragma once

#include <QWidget>

#include <optional>

class BrowserState;
class PathCrumb;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;

// Where the pane is, at the left end of its status bar. Two modes, switched by the pane's
// `editingPath`:
// - Crumbs: one crumb per folder from "/" down to the pane's folder (the home folder and
//   volumes by their names), then crumbs down to the one selected item when it lies deeper
//   (the tree and the columns select there), kept scrolled to the end. When they do not fit,
//   the crumbs after the first fold into "…" from the left, so both ends stay in view. A result list shows
//   its title with a magnifying glass instead. A double-click on the bar outside a crumb
//   switches to typing.
// - Typing (Ctrl+L, or that double-click): a one-line field that starts with the pane's
//   folder ("~" for home), completes folder and file names, and on Return goes there (a
//   file: its folder with the file selected). Relative text is read against the pane's
//   folder. A path that names nothing beeps and says so beside the field; Escape or the
//   field losing the keyboard returns to the crumbs.
// Main thread; the state outlives it. Disk questions (what a typed path is, the names to
// complete) are asked on workers; answers that come after the text or the mode changed are
// dropped.
class PathBar : public QWidget
{
    Q_OBJECT

public:
    explicit PathBar(BrowserState &state, QWidget *parent = nullptr);
    ~PathBar() override;

    BrowserState &state() const { return m_state; }
    // What the bar shows, for its neighbours and tests.
    QList<PathCrumb *> crumbs() const;
    QStringList crumbPaths() const;
    // The result list's title while one is shown, else empty.
    QString resultsTitle() const;
    bool isTyping() const;
    QLineEdit *field() const { return m_field; }
    // The sentence beside the field after a path that names nothing; empty otherwise.
    QString message() const;
    // The row's scroll position and its end (they are equal while the end is in view).
    int scrollPosition() const;
    int scrollEnd() const;

    // Return in the field: resolves the text (on a worker) and goes there, or beeps.
    void commitTypedPath();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A typed path was looked up and found nothing (after the beep).
    void typedPathMissing();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The field takes the keyboard on the next turn, once it is shown.
    void focusField();
    void rebuild();
    void updateMode();
    void scrollToEndSoon();
    // Folds the middle crumbs into the ellipsis until the row fits the bar.
    void fitCrumbs();
    void showMessage(const QString &text);
    void updateCompletions();

    BrowserState &m_state;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<QWidget *> m_foldable; // separator, crumb, separator, crumb … between the first and last crumb
    QWidget *m_ellipsis = nullptr; // "…" and its separator, shown while crumbs are folded
    QWidget *m_ellipsisSeparator = nullptr;
    QWidget *m_firstCrumb = nullptr; // folded too when the first, the "…" and the last crumb still do not fit
    QLabel *m_results = nullptr;
    QWidget *m_typingPage = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_message = nullptr;
    class PathCompletions *m_completions = nullptr;
    int m_commitGeneration = 0;
};
