#pragma once

#include <QString>

#include <functional>
#include <optional>

// Network shares through the desktop's file service: GIO's mount operation, served by gvfs.
// The password goes from memory to gvfs over the session bus: never into an argument list,
// an environment or a file, and gvfs is told never to keep it.
//
// Both calls block: run them on a worker thread. Each runs a main context of its own on
// that thread, so they neither need nor disturb the main thread's event loop.

// What gvfs asks before it mounts: which of a name, a domain and a password it needs, what
// it proposes, and its own message ("Enter password for “nas”").
struct ShareQuestion
{
    QString message;
    QString user;
    QString domain;
    bool needsUser = false;
    bool needsDomain = false;
    bool needsPassword = false;
    bool anonymousAllowed = false;
    int attempt = 1; // 2 and more: the server turned the last answer down
};

struct ShareAnswer
{
    QString user;   // empty keeps what gvfs proposed
    QString domain; // likewise
    QString password;
    bool anonymous = false; // guest access, where the question allows it
};

struct GioShareResult
{
    enum class Status { done, failed, cancelled, timedOut };
    Status status = Status::failed;
    QString folder;   // mounted: the share's local folder (gvfs-fuse); empty without one
    int code = 0;     // failed: GIO's error code (GIOErrorEnum)
    QString text;     // failed: GIO's own message
    QString question; // a question (not a password) gvfs asked and that was declined
};

// Called on the worker for each question; none gives up (gvfs then ends the mount).
using ShareAnswerer = std::function<std::optional<ShareAnswer>(const ShareQuestion &question)>;

// Mounts the share at `uri` ("smb://nas/docs", "dav://127.0.0.1:8080/") and finds its local
// folder. A share mounted already counts as mounted. `isCancelled` is polled every 100 ms;
// `timeoutMs` counts the waiting for the server only, not the time an answer takes.
GioShareResult mountShareWithGio(const QString &uri, const ShareAnswerer &answer, const std::function<bool()> &isCancelled,
                                 int timeoutMs);

// Unmounts the share whose local folder holds `folder`. While gvfs says it is busy (a job
// of the share still runs) it is asked again every `busyRetryMs` until `busyGraceMs` has
// passed; then the failure carries G_IO_ERROR_BUSY. Nothing is forced.
inline constexpr int busyRetryMs = 250;
GioShareResult unmountShareWithGio(const QString &folder, const std::function<bool()> &isCancelled, int timeoutMs,
                                   int busyGraceMs = 5'000);

// Whether `host` has an address: false only when the resolver says there is no such name
// (not when the network is down). Blocking: a worker's call, after a mount failed with a
// generic error, since gvfs passes "no such host" on as a plain failure.
bool hostNameIsUnknown(const QString &host);
