#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One child process run with an argument list, never through a shell.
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

// The first executable named `name` on PATH, then /usr/local/bin and /opt/local/bin;
// empty when none. With `optional` set, VELTO_NO_TOOLS makes every lookup fail.
QString findTool(const QString &name, bool optional = false);
