#pragma once

#include <QDialog>
#include <QPointer>

class BrowserState;
class QLabel;
class QLineEdit;

// "Go to Folder": a small sheet over the window with one field, "Cancel" and "Go". The field
// starts with the pane's folder ("~" for home and under a result list); Go reads the text
// as the path bar does (relative to the pane's folder, "~" for home), opens a folder, or
// opens a file's folder with the file selected, and closes. A path that names nothing beeps,
// says so under the field and keeps the sheet open with the text as typed. Whether the path
// exists is asked on a worker; an answer for text changed since is dropped.
// Main thread; the state may go first (the sheet then closes).
class GoToFolderSheet : public QDialog
{
    Q_OBJECT

public:
    GoToFolderSheet(BrowserState &state, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // The sentence under the field after a path that names nothing; empty otherwise.
    QString message() const;
    // Go (and Return in the field).
    void go();

    static constexpr int fieldWidth = 420;

Q_SIGNALS:
    // A path was looked up and named nothing (after the beep).
    void pathMissing();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<BrowserState> m_state;
    QLineEdit *m_field = nullptr;
    QLabel *m_message = nullptr;
    int m_generation = 0;
};
