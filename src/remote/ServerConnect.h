#pragma once

#include "platform/ProcessRunner.h"
#include "remote/ServerAddress.h"

#include <QFuture>

#include <functional>
#include <memory>

class BrowserState;

// How a share mount ended: mounted with the local folder that shows it, failed with a
// sentence for the person, or cancelled.
struct ShareMountResult
{
    enum class Status { mounted, failed, cancelled };
    Status status = Status::failed;
    QString folder;
    QString message;
};

// The `gio mount` run for a share request: the URL without its password in the argument
// list, after "--"; the answers to gio's questions (user, domain for smb, password) on
// standard input, so the password never shows in a process list. Pure.
ProcessRequest shareMountRequest(const ServerRequest &request, const QString &gio);

// The local folder in `gio info` output ("local path: …"); empty when it has none. Pure.
QString localPathFromGioInfo(const QByteArray &output);

// Mounts the share through gvfs and finds its local folder (gio info). Blocking: call it
// on a worker. `isCancelled` stops the run.
ShareMountResult mountShareNow(const ServerRequest &request, const std::function<bool()> &isCancelled = {});

// What Connect to Server and the sidebar hand to the parts behind them. Main thread.
struct ServerHandOffs
{
    // Opens the request's ssh host in the pane. False when this build cannot browse ssh
    // hosts (no remote browser is attached to the pane's hand-offs).
    std::function<bool(BrowserState &state, const ServerRequest &request)> openRemote;
    // Mounts a share off the main thread; the future carries the outcome.
    std::function<QFuture<ShareMountResult>(const ServerRequest &request)> mountShare;

    // The process's: the pane's remote hand-off and `gio mount` on the thread pool.
    static std::shared_ptr<ServerHandOffs> shared();
};
