/*
 * Mounts and unmounts network shares through gio, and starts and watches connections to remote
 * hosts shown in a pane. The blocking work runs on pool threads, while questions to the person and
 * the signals of ShareMounts are queued to the main thread. A mount runs from mount() to
 * mountNow(), whose answerer supplies a name and password when gio asks; the outcome becomes a
 * folder or a sentence to show. ServerHandOffs offers these steps as replaceable functions.
 */
#include "remotebrowser/ServerConnect.h"

#include "browser/BrowserState.h"
#include "remotebrowser/RemoteFolderModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QWaitCondition>
#include <QtConcurrentRun>
#include <QPromise>

#include <gio/gio.h>

namespace {

// The person's answer, handed from the main thread to the waiting worker.
struct PendingAnswer
{
    // Guards the two fields below, which the main thread writes and the worker reads.
    QMutex lock;
    QWaitCondition arrived;
    // Kept apart from the answer, because an empty answer is a valid reply meaning the person
    // cancelled.
    bool answered = false;
    std::optional<ShareAnswer> answer;
};

// Asks on the main thread and waits for the reply; none when the person cancelled or the
// mount was cancelled meanwhile.
std::optional<ShareAnswer> askOnMainThread(const ShareAsker &ask, const ShareQuestion &question,
                                           const std::function<bool()> &isCancelled)
{
    // Shared by the worker and the reply callback: after a cancel the worker returns while the
    // question may still be open, and a late reply must find this object alive.
    auto pending = std::make_shared<PendingAnswer>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ask, question, pending] {
            ask(question, [pending](std::optional<ShareAnswer> answer) {
                QMutexLocker locked(&pending->lock);
                // The first reply counts; a repeated callback changes nothing.
                if (pending->answered)
                    return;
                pending->answered = true;
                pending->answer = std::move(answer);
                pending->arrived.wakeAll();
            });
        },
        Qt::QueuedConnection);
    QMutexLocker locked(&pending->lock);
    while (!pending->answered) {
        if (isCancelled && isCancelled())
            return std::nullopt;
        // Waiting releases the lock so the reply can get in. A cancel wakes nobody, so the wait
        // ends every 100 ms to look at isCancelled again.
        pending->arrived.wait(&pending->lock, 100);
    }
    return pending->answer;
}

QString hostOf(const QUrl &url)
{
    // An address without a host is shown whole, so the sentence never quotes an empty name.
    return url.host().isEmpty() ? url.toString() : url.host();
}

} // namespace

// The code is read as a GIOErrorEnum value. gio's own text is used only for codes without a
// sentence here, and a general sentence stands in when that text is empty.
QString ServerConnect::failureSentence(int code, const QString &gioText, const QUrl &url)
{
    const QString host = QStringLiteral("“") + hostOf(url) + QStringLiteral("”");
    switch (code) {
    case G_IO_ERROR_HOST_NOT_FOUND:
        return QStringLiteral("Velto couldn't find the server ") + host + QLatin1Char('.');
    case G_IO_ERROR_CONNECTION_REFUSED:
        return QStringLiteral("The server ") + host + QStringLiteral(" refused the connection.");
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return QStringLiteral("The server ") + host + QStringLiteral(" can't be reached from this computer.");
    case G_IO_ERROR_TIMED_OUT:
        return QStringLiteral("The server ") + host + QStringLiteral(" didn't answer in time.");
    case G_IO_ERROR_NOT_FOUND: {
        const QString share = url.path().section(QLatin1Char('/'), 1, 1, QString::SectionSkipEmpty);
        if (!share.isEmpty())
            return QStringLiteral("There's no share “") + share + QStringLiteral("” on ") + host + QLatin1Char('.');
        return QStringLiteral("The server ") + host + QStringLiteral(" has no such share.");
    }
    case G_IO_ERROR_NOT_SUPPORTED:
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:
        return QStringLiteral("Velto can't mount “") + url.scheme()
            + QStringLiteral("” shares: the desktop's file service (gvfs) isn't running or has no backend for them.");
    default:
        return gioText.isEmpty() ? QStringLiteral("Velto couldn't connect to ") + host + QLatin1Char('.') : gioText;
    }
}

// Blocks until the mount ends. With an asker it must not run on the main thread: the question is
// queued there, and a main thread waiting here would never get to show it.
ShareMountResult ServerConnect::mountNow(const ServerRequest &request, const ShareAsker &ask,
                                         const std::function<bool()> &isCancelled, int timeout)
{
    const QUrl &url = request.url;
    if (url.scheme() == u"afp" && !QFileInfo::exists(QStringLiteral("/usr/share/gvfs/mounts/afp.mount")))
        return {ShareMountResult::Status::failed, {}, QStringLiteral("AFP isn't supported on this computer.")};

    // gvfs reads "DOMAIN;user" in an smb address itself; it only asks what it lacks.
    QString user = url.userName();
    QString domain;
    // "WORK;anna" gives the domain WORK and the user anna; without a semicolon the domain stays
    // empty.
    if (const qsizetype split = user.indexOf(QLatin1Char(';')); split >= 0) {
        domain = user.left(split);
        user = user.mid(split + 1);
    }

    // The answerer sets these flags while the mount runs. They are read afterwards to tell a
    // cancel by the person and refused credentials from other failures. One set of credentials is
    // tried per mount.
    bool gaveCredentials = false;
    bool personCancelled = false;
    bool refused = false;
    const ShareAnswerer answer = [&](const ShareQuestion &question) -> std::optional<ShareAnswer> {
        if (gaveCredentials) {
            // Asked again: the server turned the name or the password down.
            refused = true;
            return std::nullopt;
        }
        ShareAnswer given{user, domain, {}, false};
        // The name and domain are enough here, but they count as the one try too: a further
        // question means refusal.
        if (!question.needsPassword) {
            gaveCredentials = true;
            return given;
        }
        // A password that came with the request is used without asking. If it is turned down, the
        // person isn't prompted for another.
        if (!request.password.isEmpty()) {
            given.password = request.password;
            gaveCredentials = true;
            return given;
        }
        if (ask) {
            std::optional<ShareAnswer> typed = askOnMainThread(ask, question, isCancelled);
            if (!typed) {
                personCancelled = true;
                return std::nullopt;
            }
            gaveCredentials = true;
            return typed;
        }
        // Reached only without a password and without anybody to ask. A named user is never turned
        // into an anonymous one; that case ends as refused.
        if (question.anonymousAllowed && user.isEmpty()) {
            given.anonymous = true;
            gaveCredentials = true;
            return given;
        }
        refused = true;
        return std::nullopt;
    };

    // The password leaves the address and reaches gio only through the answerer.
    QUrl address = url;
    address.setPassword(QString());
    const GioShareResult mounted = mountShareWithGio(address.toString(), answer, isCancelled, timeout);
    switch (mounted.status) {
    case GioShareResult::Status::done:
        // Success promises the caller a local folder, so a mount without one is reported as
        // failed.
        if (mounted.folder.isEmpty())
            return {ShareMountResult::Status::failed, {},
                    QStringLiteral("The share is mounted, but it has no local folder (gvfs-fuse may be missing).")};
        return {ShareMountResult::Status::mounted, mounted.folder, {}};
    case GioShareResult::Status::cancelled:
        return {ShareMountResult::Status::cancelled, {}, {}};
    case GioShareResult::Status::timedOut:
        return {ShareMountResult::Status::failed, {}, failureSentence(G_IO_ERROR_TIMED_OUT, {}, url)};
    case GioShareResult::Status::failed:
        break;
    }
    // Checked before the error code, so that a cancel by the person ends quietly instead of
    // showing an error.
    if (personCancelled)
        return {ShareMountResult::Status::cancelled, {}, {}};
    if (refused)
        return {ShareMountResult::Status::failed, {}, QStringLiteral("wrong name or password")};
    if (!mounted.question.isEmpty())
        return {ShareMountResult::Status::failed, {},
                QStringLiteral("Velto couldn't connect to “") + hostOf(url) + QStringLiteral("”: ") + mounted.question};
    // G_IO_ERROR_FAILED says nothing about the cause, so the host name is looked up. If it is
    // unknown, the person reads that the server wasn't found instead of gio's general text.
    int code = mounted.code;
    if (code == G_IO_ERROR_FAILED && !url.host().isEmpty() && hostNameIsUnknown(url.host()))
        code = G_IO_ERROR_HOST_NOT_FOUND;
    return {ShareMountResult::Status::failed, {}, failureSentence(code, mounted.text, url)};
}

// Runs mountNow on a pool thread. Cancelling the future is noticed through the promise, which the
// mount and a pending question both consult. Other listeners hear of a new share through
// ShareMounts, not through this future.
QFuture<ShareMountResult> ServerConnect::mount(const ServerRequest &request, ShareAsker ask)
{
    return QtConcurrent::run([request, ask = std::move(ask)](QPromise<ShareMountResult> &promise) {
        const ShareMountResult result = mountNow(request, ask, [&promise] { return promise.isCanceled(); });
        if (result.status == ShareMountResult::Status::mounted)
            ShareMounts::shared().notify();
        promise.addResult(result);
    });
}

// The future holds an empty text on success, otherwise the sentence to show.
QFuture<QString> ServerConnect::unmount(const QString &folder)
{
    return QtConcurrent::run([folder](QPromise<QString> &promise) {
        const GioShareResult done = unmountShareWithGio(folder, [&promise] { return promise.isCanceled(); }, timeoutMs);
        QString message;
        switch (done.status) {
        case GioShareResult::Status::done:
            ShareMounts::shared().notifyUnmounted(folder);
            break;
        case GioShareResult::Status::cancelled:
            message = QStringLiteral("The share wasn't unmounted.");
            break;
        case GioShareResult::Status::timedOut:
            message = QStringLiteral("The share didn't unmount in time.");
            break;
        case GioShareResult::Status::failed:
            if (done.code == G_IO_ERROR_BUSY)
                message = QStringLiteral("Velto couldn't unmount the share: it is still in use.");
            else
                message = QStringLiteral("Velto couldn't unmount the share: ") + done.text;
            break;
        }
        promise.addResult(message);
    });
}

ShareMounts &ShareMounts::shared()
{
    // Made on whichever thread asks first; it lives on the main thread.
    static ShareMounts *mounts = [] {
        // Never deleted, so workers can still notify late in the program's life. moveToThread has
        // to be called from the object's current thread, which holds here because it was just made
        // on this one.
        auto *made = new ShareMounts;
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *mounts;
}

void ShareMounts::notify()
{
    // Queued, so that a worker may call this and the listeners still run on the thread the object
    // lives on.
    QMetaObject::invokeMethod(this, &ShareMounts::changed, Qt::QueuedConnection);
}

void ShareMounts::notifyUnmounted(const QString &folder)
{
    // Both signals go out in one queued call, which keeps unmounted ahead of changed.
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            Q_EMIT unmounted(folder);
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<ServerHandOffs> ServerHandOffs::shared()
{
    static const auto offs = [] {
        auto made = std::make_shared<ServerHandOffs>();
        made->openRemote = [](BrowserState &state, const ServerRequest &request) {
            // False means no remote folder was started. True means only that the pane now has one,
            // not that the server answered; whenConnected reports that.
            if (!state.handOffs().provides(PaneHandOffs::Slot::makeRemote))
                return false;
            state.connectRemote(request.target, request.remotePath);
            return state.remote() != nullptr;
        };
        made->whenConnected = [](BrowserState &state, std::function<void(bool)> done) {
            const auto model = std::dynamic_pointer_cast<RemoteFolderModel>(state.remote());
            if (!model) {
                done(false);
                return;
            }
            // Answered: a folder was listed. Failed: an error before any listing.
            auto outcome = [](const RemoteFolderModel &host) -> std::optional<bool> {
                if (!host.path().isEmpty())
                    return true;
                // An error during a running load isn't final, since that load may still bring a
                // listing.
                if (host.error() && !host.loading())
                    return false;
                return std::nullopt;
            };
            // The outcome may already be known, and then no further change might come to report
            // it.
            if (const std::optional<bool> now = outcome(*model)) {
                done(*now);
                return;
            }
            // The handler needs its own connection to end it, but the handle exists only once
            // connect returns, hence the shared holder. The handler keeps a plain pointer to the
            // model, as a shared one would let the model's own connection keep it alive.
            auto link = std::make_shared<QMetaObject::Connection>();
            *link = QObject::connect(model.get(), &RemoteFolderModel::changed, model.get(),
                                     [host = model.get(), outcome, done, link] {
                                         const std::optional<bool> now = outcome(*host);
                                         if (!now)
                                             return;
                                         // Disconnected before calling done, so that a change made
                                         // by done can't report the outcome a second time.
                                         QObject::disconnect(*link);
                                         done(*now);
                                     });
        };
        made->mountShare = [](const ServerRequest &request, ShareAsker ask) {
            return ServerConnect::mount(request, std::move(ask));
        };
        return made;
    }();
    return offs;
}
