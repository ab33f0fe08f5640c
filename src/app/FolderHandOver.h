#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

class BrowserWindow;

// What Velto shows for paths another program hands over: a second `velto PATH…`, a folder
// opened while Velto is the default file manager, or another program's "Show in Folder".
//
// Folders first: the first goes to the current tab of the browser window used last (when
// that window is on screen), every further one to a new tab of that window; with no window
// on screen, the first opens a new window (through the pending folders, as New Window does)
// and the rest become its tabs. Then files: only the first file of each folder counts, and
// it is shown by going to its folder in the same window's current tab, selected there (in a
// new window through the pending selection when none is on screen). The window then comes
// to the front.
//
// Every path is checked on a worker first (a dead network mount must not stall the
// window): a path where nothing exists, or one that is not absolute, is left out and
// traced. One hand-over shows OpeningLimits::itemsPerHandOver folders and files at most;
// what lies beyond is left out with a note saying how much. Tabs after the first are made
// without being shown (BrowserTab builds itself when shown), the last one handed over
// becomes the current one. A file is only ever shown, never opened or run. Hand-overs take
// effect in the order they arrived.
//
// Main thread.
class FolderHandOver : public QObject
{
    Q_OBJECT

public:
    // Performs New Window: a new top-level window whose tab takes the first pending folder.
    using NewWindow = std::function<BrowserWindow *()>;

    // What one path turned out to be, on the worker.
    struct PathFacts
    {
        QString path;
        bool exists = false; // anything there, a dangling link too
        bool folder = false; // a folder (links followed) that is not a package
    };
    // What a hand-over shows, in order.
    struct Plan
    {
        QStringList folders;
        QStringList files;   // one per parent folder, the first handed over
        QStringList missing; // left out: nothing there, or not an absolute path
        int beyondLimit = 0; // folders and files left out past itemsPerHandOver
    };

    explicit FolderHandOver(NewWindow newWindow, QObject *parent = nullptr);
    ~FolderHandOver() override;

    // Folders browsed, files shown in their folders. No paths: the window used last comes to
    // the front (a new window when none is on screen).
    void openPaths(const QStringList &paths);
    // Every item, folders too, shown selected in its folder.
    void revealPaths(const QStringList &paths);

    // Blocking: reads each path's facts (lstat, then stat for folders). Any thread.
    static QList<PathFacts> readFacts(const QStringList &paths);
    // With `reveal`, every existing item counts as a file. Pure.
    static Plan plan(const QList<PathFacts> &facts, bool reveal);

Q_SIGNALS:
    // A hand-over took effect; `shown` is how many folders and files it showed.
    void applied(int shown);
    // A hand-over asked for more than one may show; the note's sentence.
    void leftOut(const QString &sentence);

private:
    struct Pending
    {
        QFuture<QList<PathFacts>> facts;
        bool reveal = false;
    };

    void enqueue(const QStringList &paths, bool reveal);
    void drain();
    void apply(const Plan &plan);

    NewWindow m_newWindow;
    std::deque<Pending> m_queue;
};
