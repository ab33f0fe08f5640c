#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QToolButton;
class TransferJob;
class TransferManager;

// One job in the transfers panel, left to right: the kind's symbol (with a green badge once
// done, a red one once failed), the title, the progress bar while the job is pending (orange
// while paused) with the file line under it, the status line (red for a failure,
// selectable), and the buttons: Pause or Resume while running, Stop while pending, "Show
// the new items" once finished when it created any. Holds no state of its own: refresh()
// redraws it from the job, and the job's own changes redraw it too. Main thread.
class TransferRow : public QWidget
{
    Q_OBJECT

public:
    using ShowItems = std::function<void(const QStringList &items)>;

    TransferRow(std::shared_ptr<TransferJob> job, TransferManager &manager, ShowItems showItems,
                QWidget *parent = nullptr);
    ~TransferRow() override;

    const std::shared_ptr<TransferJob> &job() const { return m_job; }
    void refresh();

    // The parts, for the panel and tests.
    QLabel *kindIcon() const { return m_kindIcon; }
    QLabel *titleLabel() const { return m_title; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *filesLine() const { return m_files; }
    QLabel *statusLine() const { return m_status; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *showButton() const { return m_show; }

    // The file line: "2 of 3 files · name", counts in the user's digit grouping; empty when
    // not shown (not running, no name, or fewer than two files).
    static QString filesText(const TransferJob &job);
    // The kind's symbol name.
    static QString kindSymbol(const TransferJob &job);

private:
    std::shared_ptr<TransferJob> m_job;
    TransferManager &m_manager;
    ShowItems m_showItems;
    QLabel *m_kindIcon = nullptr;
    QLabel *m_title = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_files = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_show = nullptr;
    QString m_shownIcon; // what the kind icon shows now, so it is drawn only on a change
};
