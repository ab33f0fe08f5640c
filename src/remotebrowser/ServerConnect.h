#pragma once

#include "platform/ShareMount.h"
#include "remote/ServerAddress.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>

class BrowserState;

// How a share mount ended: mounted with the local folder that shows it, failed with a
// sentence for the person, or cancelled (nothing is to be shown).
struct ShareMountResult
{
    enum class Status { mounted, failed, cancelled };
    Status status = Status::failed;
    QString folder;
    QString message;
};

// Asks the person for what the share asks (a name, a password). Called on the main thread;
// `reply` may be called from any thread, at most once; none means the person cancelled.
using ShareAsker = std::function<void(const ShareQuestion &question,
                                      std::function<void(std::optional<ShareAnswer>)> reply)>;

namespace ServerConnect {

// The server's time to answer a mount or an unmount.
inline constexpr int timeoutMs = 60'000;

// The sentence for GIO's failure `code` (GIOErrorEnum) of a mount of `url`: a plain sentence
// for a host not found, a refused connection, a missing share, a time-out and a missing file
// service; GIO's own text otherwise. Pure.
QString failureSentence(int code, const QString &gioText, const QUrl &url);

// Mounts the request's share through gvfs. The name in the address and the password of the
// request answer the first question; without a password, `ask` asks the person (none: no
// one is asked, and a share that allows guests is mounted as a guest). A question asked
// again after a password was given ends the mount with "wrong name or password".
// Blocking: call on a worker. `isCancelled` stops it.
ShareMountResult mountNow(const ServerRequest &request, const ShareAsker &ask,
                          const std::function<bool()> &isCancelled = {}, int timeout = timeoutMs);

// mountNow on the thread pool; cancelling the future stops the mount. Tells ShareMounts
// after a mount.
QFuture<ShareMountResult> mount(const ServerRequest &request, ShareAsker ask);

// Unmounts the share whose local folder holds `folder`, on the thread pool: the future
// carries an empty text, or the sentence that says why not. Tells ShareMounts after it.
QFuture<QString> unmount(const QString &folder);

} // namespace ServerConnect

// Tells when Velto has mounted or unmounted a share. gvfs shows every share inside its one
// fuse folder, so the mount table does not change with them. Main thread.
class ShareMounts : public QObject
{
    Q_OBJECT

public:
    static ShareMounts &shared();
    // Any thread: `changed` follows on the main thread.
    void notify();
    // Any thread: `unmounted` with the share's local folder, then `changed`.
    void notifyUnmounted(const QString &folder);

Q_SIGNALS:
    void changed();
    // A share Velto unmounted: panes that show a folder in it leave it.
    void unmounted(const QString &folder);
};

// What Connect to Server and the sidebar hand to the parts behind them. Main thread.
struct ServerHandOffs
{
    // Opens the request's ssh host in the pane. False when this build cannot browse ssh
    // hosts (no remote browser is attached to the pane's hand-offs).
    std::function<bool(BrowserState &state, const ServerRequest &request)> openRemote;
    // Calls `done` once, on the main thread, when the host openRemote just opened in the pane
    // answered its first listing (true) or failed before any (false): only a server that
    // answered goes into the recent servers.
    std::function<void(BrowserState &state, std::function<void(bool connected)> done)> whenConnected;
    // Mounts a share off the main thread, asking the person through `ask`; the future
    // carries the outcome, and cancelling it stops the mount.
    std::function<QFuture<ShareMountResult>(const ServerRequest &request, ShareAsker ask)> mountShare;

    // The process's: the pane's remote hand-off and ServerConnect::mount.
    static std::shared_ptr<ServerHandOffs> shared();
};
