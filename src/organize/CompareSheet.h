#pragma once

#include "organize/CompareCopy.h"
#include "organize/FolderCompare.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CompareRowsModel;
class ContentUnavailableView;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class TransferJob;

// Compares two folders and copies between them: two folder chips (the left one from the
// pane, the right one from the window's other pane when it shows a folder), a status filter,
// "Compare contents" and "Hidden files", the table of differences, and copies to either side
// or a two-way sync through the transfer queue, after which the folders are compared again.
//
// A comparison runs on a worker and is taken only while no newer one has started
// (`runGeneration`); closing the sheet stops it. While one runs, and after the sides were
// swapped, no copy can start from rows that no longer describe the sides: the rows belong to
// the roots they were compared under, and they are cleared when a side changes. Sync refuses,
// with a sentence, when a side could not be read in full. Every copy checks, right before
// each item and again before it replaces anything, that the item and what holds its name on
// the other side are still what was compared; what changed is left alone, and once the
// copies end and the folders are compared again the person is told which items those were.
//
// Window-modal, 940 × 600. Main thread.
class CompareSheet : public QDialog
{
    Q_OBJECT

public:
    // What the sheet asks of the window; each may be empty (nothing asked: Cancel; no folder
    // chooser; no queue; silence).
    struct Hooks
    {
        // The index of the button chosen, -1 when closed.
        std::function<int(const CompareCopy::Question &question)> ask;
        // A folder for the side named ("Left", "Right"), starting in `start`; none: cancelled.
        std::function<std::optional<QString>(const QString &side, const std::optional<QString> &start)> chooseFolder;
        std::function<void(std::shared_ptr<TransferJob> job)> enqueue;
        std::function<void()> beep;
        // Shows an item selected in a browser window.
        std::function<void(const QString &path)> reveal;
    };

    CompareSheet(const QString &left, const std::optional<QString> &right, Hooks hooks, QWidget *parent = nullptr);
    ~CompareSheet() override;
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // The window's own ways of asking: a modal alert with the question's buttons (the first
    // the default; the index chosen, -1 closed), and the folder chooser.
    static int askWithAlert(const CompareCopy::Question &question, QWidget *parent);
    static std::optional<QString> chooseWithDialog(const QString &message, const std::optional<QString> &start,
                                                   QWidget *parent);

    static constexpr int sheetWidth = 940;
    static constexpr int sheetHeight = 600;

    const QString &left() const { return m_left; }
    const std::optional<QString> &right() const { return m_right; }
    void setLeft(const QString &folder);
    void setRight(const QString &folder);
    bool isWorking() const { return m_working; }
    bool isCompared() const { return m_compared; }
    int runGeneration() const { return m_generation; }
    CompareRowsModel &model() const { return *m_model; }
    const FolderCompare::Side &leftSide() const { return m_leftSide; }
    const FolderCompare::Side &rightSide() const { return m_rightSide; }

    // Starts a comparison of the folders and options as they are now.
    void run();
    void swapSides();
    // The chip's action for "Left" or "Right": the chooser, then the not-compared state.
    void chooseFolder(const QString &side);
    void setContents(bool on);
    void setHidden(bool on);

    // Selection of table rows by path (rows the filter hides stay selected).
    QStringList selectedPaths() const;
    void selectPaths(const QStringList &paths);
    // Copies of the selected rows, of given rows, and the two-way sync.
    void copySelected(CompareCopy::Direction direction);
    void copyRows(const QList<FolderCompare::Row> &rows, CompareCopy::Direction direction);
    void syncNewer();

    // The footer's line; empty before the first comparison.
    QString summaryText() const;
    // The content area's empty state: its title, empty while the table or the progress shows.
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString statusToggleText(FolderCompare::Status status) const;
    QToolButton *statusToggle(FolderCompare::Status status) const;
    QPushButton *compareButton() const { return m_compare; }
    QToolButton *swapButton() const { return m_swap; }
    QPushButton *copyRightButton() const { return m_copyRight; }
    QPushButton *copyLeftButton() const { return m_copyLeft; }
    QPushButton *syncButton() const { return m_sync; }
    QTableView *table() const { return m_table; }
    // The chip's text for a side: its folder with "~" for home, or "Choose a folder…".
    QString chipText(const QString &side) const;
    // The table's context menu for a click on the row of `clickedPath`: Copy to Right, Copy
    // to Left, Show Left in Velto, Show Right in Velto. None while a comparison runs.
    std::unique_ptr<QMenu> contextMenu(const QString &clickedPath);

Q_SIGNALS:
    // A comparison's rows were taken (a stale one's never are).
    void compared();
    // The person was told which items the last copies left alone (their sources).
    void leftAloneReported(const QStringList &sources);
    // The jobs of one copy or sync were queued (their number).
    void copiesQueued(int jobs);

private:
    void build();
    QWidget *chip(const QString &side, QPushButton *&button);
    void startCopies(const QList<CompareCopy::Pair> &pairs);
    void refresh();
    void showContextMenu(const QPoint &position);
    QList<FolderCompare::Row> rowsAt(const QStringList &paths) const;
    int ask(const CompareCopy::Question &question);
    void reportLeftAlone();
    // Changes the model's rows with the view's selection left to the sheet.
    void updateRows(const std::function<void()> &change);
    void showSelection();

    Hooks m_hooks;
    QString m_left;
    std::optional<QString> m_right;
    bool m_contents = false;
    bool m_hidden = false;
    bool m_working = false;
    bool m_compared = false;
    double m_elapsed = 0;
    int m_generation = 0;
    // The roots the shown rows were compared under, and how completely each was read.
    CompareCopy::Roots m_rowRoots;
    FolderCompare::Side m_leftSide;
    FolderCompare::Side m_rightSide;
    std::shared_ptr<CancellationFlag> m_running;
    QSet<QString> m_selection; // selected paths, shown by the filter or not
    // Sources the last copies left alone, told once the next comparison is shown.
    QStringList m_leftAlone;
    CompareCopy::Roots m_leftAloneRoots;
    bool m_updatingRows = false;

    CompareRowsModel *m_model = nullptr;
    QPushButton *m_leftChip = nullptr;
    QPushButton *m_rightChip = nullptr;
    QToolButton *m_swap = nullptr;
    QList<QToolButton *> m_toggles; // in the order of the statuses
    QCheckBox *m_contentsBox = nullptr;
    QCheckBox *m_hiddenBox = nullptr;
    QPushButton *m_compare = nullptr;
    QStackedWidget *m_content = nullptr;
    QLabel *m_progressText = nullptr;
    QTableView *m_table = nullptr;
    ContentUnavailableView *m_empty = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_copyRight = nullptr;
    QPushButton *m_copyLeft = nullptr;
    QPushButton *m_sync = nullptr;
    QPushButton *m_done = nullptr;
};
