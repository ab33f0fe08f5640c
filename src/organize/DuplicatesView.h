#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class CancellationFlag;
class DuplicatesModel;
class FileOps;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
struct OpOutcome;

// The duplicates sheet for one folder: it scans the folder's tree for files with identical
// contents when it opens (showing the scan's progress lines), lists the groups, lets the
// person mark the extra copies ("Mark All But Oldest", by hand, "Clear") and moves the
// marked files to the Trash as one undoable change ("Trash Duplicates").
//
// Every group keeps at least one copy: its last unmarked file cannot be marked, and the
// engine checks right before each trash that the file is still the one scanned and that an
// unchanged copy of it stays; a file that fails either check is left alone, stays listed and
// marked. Closing the sheet stops a running scan; a trash already started goes on.
//
// Window-modal, 720 × 560. Main thread.
class DuplicatesView : public QDialog
{
    Q_OBJECT

public:
    // `reveal` shows a file selected in a browser window (may be empty).
    DuplicatesView(const QString &folder, FileOps &engine, std::function<void(const QString &path)> reveal,
                   QWidget *parent = nullptr);
    ~DuplicatesView() override;

    static constexpr int sheetWidth = 720;
    static constexpr int sheetHeight = 560;

    const QString &folder() const { return m_folder; }
    DuplicatesModel &model() const { return *m_model; }
    bool isScanning() const { return m_scanning; }
    bool isTrashing() const { return m_trashing; }
    // The header's progress line while scanning ("Starting…", then the scan's lines).
    QString progressText() const;
    QString summaryText() const;
    QString titleText() const;

    QPushButton *markButton() const { return m_mark; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *trashButton() const { return m_trash; }
    QPushButton *closeButton() const { return m_close; }

    void markAllButOldest();
    void clearMarks();
    // "Move N to Trash": one batch at a time.
    void trashMarked();

Q_SIGNALS:
    // The scan ended and its groups are listed.
    void scanned();
    // A trash batch ended (its outcome is applied to the list).
    void trashed(const OpOutcome &outcome);

private:
    void scan();
    void refresh();

    QString m_folder;
    FileOps &m_engine;
    std::function<void(const QString &path)> m_reveal;
    DuplicatesModel *m_model = nullptr;
    std::shared_ptr<CancellationFlag> m_flag;
    bool m_scanning = true;
    bool m_trashing = false;

    QLabel *m_title = nullptr;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_summary = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_trash = nullptr;
};
