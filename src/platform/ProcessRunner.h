#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One child process run with an argument list, never through a shell. The program, every
// argument, the working folder and the output file reach the kernel as their exact bytes
// (FileNames), so a name that is not UTF-8 names the item itself, never its twin.
struct ProcessRequest
{
    QString program;                 // absolute path or a name looked up on PATH
    QStringList arguments;
    QString workingFolder;           // empty: inherit
    std::optional<QProcessEnvironment> environment; // empty: inherit
    QByteArray input;                // written to standard input, which is then closed
    QString outputFile;              // standard output goes to this file (made empty first)
                                     // instead of ProcessResult::output; empty: kept in memory
    int timeoutMs = 600'000;         // < 0: no time-out
    std::function<bool()> isCancelled; // polled about every 50 ms; true stops the child
};

struct ProcessResult
{
    enum class Status { Finished, FailedToStart, TimedOut, Cancelled, Crashed };

    Status status = Status::FailedToStart;
    int exitCode = -1;
    QByteArray output;
    QByteArray errorOutput;
    // A complete sentence for the person when the run did not succeed: the child's
    // standard error when it wrote one, else what happened.
    QString message;

    bool ok() const { return status == Status::Finished && exitCode == 0; }
};

// Runs the request to its end and returns what happened. Blocks the calling thread:
// call it from a worker, never from the main thread. The child leads a process group of its
// own: a time-out or a cancel stops the whole group (a tool's own helpers too), and the
// child is killed when Velto dies.
ProcessResult runProcess(const ProcessRequest &request);

// Starts `program` (an absolute path) detached in `workingFolder` (empty: Velto's own), with
// the exact bytes of every argument and of the folder (FileNames): a name that is not UTF-8
// reaches the child as it is on disk, never as its lossy twin. No shell; the child is reaped
// by GLib and outlives Velto (a terminal, a mail program). Returns whether it started; a
// working folder that is gone makes it fail. Any thread.
bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder = {});

// Starts `program` as startDetached does and watches its first `graceMs`: the future carries
// why it failed when it did not start or ended in that time with a failure status (with the
// last line it wrote to standard error, when it wrote one); empty when it runs on or ended
// well. Its standard error goes to a memory file that stops growing once the watch ends; a
// worker waits for the child when it ends later. Returns at once.
QFuture<QString> startDetachedWatched(const QString &program, const QStringList &arguments,
                                      const QString &workingFolder = {}, int graceMs = 1500);

// The first executable named `name` on PATH, then /usr/local/bin and /opt/local/bin;
// empty when none. With `optional` set, VELTO_NO_TOOLS makes every lookup fail.
QString findTool(const QString &name, bool optional = false);
