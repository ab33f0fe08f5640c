#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Holds every open of chosen files and folders until the test lets it go, whichever thread
// or process opens them: a read or a walk can then be caught at an exact point ("it has
// opened this folder and waits") without timing anything. Built on fanotify's permission
// events, which need root; isAvailable() says whether they could be had (a test skips when
// not). Used on one thread; destroying the gate lets everything it holds go.
//
//     FileGate gate;
//     if (!gate.isAvailable()) QSKIP(qPrintable(gate.unavailableReason()));
//     QVERIFY(gate.guard(root + "/a/gate"));
//     ... start the walk ...
//     QVERIFY(gate.waitForHeld(1));       // the walk is inside, waiting on the open
//     ... stop it ...
//     gate.openFully();                   // let it and every later open go, still counted
class FileGate
{
public:
    FileGate();
    ~FileGate();
    FileGate(const FileGate &) = delete;
    FileGate &operator=(const FileGate &) = delete;

    bool isAvailable() const { return m_fd >= 0; }
    QString unavailableReason() const { return m_reason; }

    // From now on every open of the item at `path` (the item itself: a folder's entries are
    // not covered) waits for the gate. False when it cannot be watched.
    bool guard(const QString &path);

    // Waits (running the event loop) until `count` opens have been held or let through in
    // all; false after `timeoutMs`.
    bool waitForHeld(int count, int timeoutMs = 30000);
    // Lets the opens held so far go, and every later one at once; they are still counted.
    void openFully();
    // The paths of the opens seen so far, in order.
    QStringList seen();

private:
    void readEvents();
    void allow(int eventFd);

    int m_fd = -1;
    QString m_reason;
    bool m_open = false;
    QList<int> m_held; // event descriptors waiting for an answer
    QStringList m_seen;
};
