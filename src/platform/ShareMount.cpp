/*
 * Turns GIO's asynchronous mount and unmount calls into blocking ones that can be cancelled and
 * timed out. Each call gets its own run object with a private main context; GIO's callbacks arrive
 * on the calling thread, record their outcome in that object and end its loop. Mounting also
 * passes password questions to the caller and then waits for the share's folder to appear, while
 * unmounting repeats the call for a while when the share is busy. A separate lookup tells whether
 * a host name is unknown.
 */
#include "platform/ShareMount.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gio/gio.h>

#include <cstring>

namespace {

// One blocking GIO call driven by a main context of its own on the calling thread.
struct GioRun
{
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    GCancellable *cancellable = g_cancellable_new();
    std::function<bool()> isCancelled;
    QDeadlineTimer deadline;
    // Borrowed from the caller; set for mounting alone, where askPassword is connected.
    const ShareAnswerer *answer = nullptr;
    int attempts = 0;
    bool finished = false;
    bool cancelled = false;
    bool timedOut = false;
    // Owned: filled by the finishing call and freed in the destructor.
    GError *error = nullptr;
    QString question;

    GioRun(const std::function<bool()> &cancelled, int timeoutMs)
        : isCancelled(cancelled)
        , deadline(timeoutMs)
    {
        // GIO delivers an asynchronous result to the context that was the thread's default when
        // the call began. The object must therefore exist before the call starts, and be destroyed
        // on the same thread.
        g_main_context_push_thread_default(context);
    }
    ~GioRun()
    {
        g_main_context_pop_thread_default(context);
        if (error)
            g_error_free(error);
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }
    GioRun(const GioRun &) = delete;
    GioRun &operator=(const GioRun &) = delete;

    // Runs the loop until the call's callback ends it, polling cancel and the deadline.
    void wait()
    {
        // Attached to the private context by hand, as g_timeout_add would use the global default
        // one, which this loop doesn't run.
        GSource *poll = g_timeout_source_new(100);
        g_source_set_callback(
            poll,
            [](gpointer data) -> gboolean {
                auto *run = static_cast<GioRun *>(data);
                // The first reason to stop is kept and the cancel is sent once. The loop isn't
                // ended here: GIO still calls back with an error, and waiting for that keeps the
                // callback from reaching a run object that is gone.
                if (!run->cancelled && !run->timedOut) {
                    if (run->isCancelled && run->isCancelled())
                        run->cancelled = true;
                    else if (run->deadline.hasExpired())
                        run->timedOut = true;
                    if (run->cancelled || run->timedOut)
                        g_cancellable_cancel(run->cancellable);
                }
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(poll, context);
        // Quitting a loop that isn't running has no effect, so the flag, not the loop, says
        // whether the callback has come.
        while (!finished)
            g_main_loop_run(loop);
        g_source_destroy(poll);
        g_source_unref(poll);
    }

    void finish()
    {
        finished = true;
        g_main_loop_quit(loop);
    }

    GioShareResult failure() const
    {
        GioShareResult result;
        // Cancel and time-out go before the error, because both make GIO report a mere "cancelled"
        // error that wouldn't tell them apart.
        if (cancelled) {
            result.status = GioShareResult::Status::cancelled;
        } else if (timedOut) {
            result.status = GioShareResult::Status::timedOut;
        } else {
            result.code = error ? error->code : G_IO_ERROR_FAILED;
            result.text = error ? QString::fromUtf8(error->message) : QString();
        }
        result.question = question;
        return result;
    }
};

void askPassword(GMountOperation *operation, const char *message, const char *defaultUser, const char *defaultDomain,
                 GAskPasswordFlags flags, gpointer data)
{
    auto *run = static_cast<GioRun *>(data);
    ShareQuestion question;
    question.message = QString::fromUtf8(message);
    question.user = QString::fromUtf8(defaultUser);
    question.domain = QString::fromUtf8(defaultDomain);
    question.needsUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    question.needsDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    question.needsPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    question.anonymousAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    // Counts from 1 within one mount, so a higher number tells the answerer that the server side
    // has asked again.
    question.attempt = ++run->attempts;

    // The person's time to answer is not the server's time to answer.
    QElapsedTimer answering;
    answering.start();
    const std::optional<ShareAnswer> answer = (*run->answer)(question);
    // Gives back the time spent answering: with 20 s left and 15 s of typing, 5 s remain and 15 s
    // are added, which makes 20 s again. It must happen before control returns to the loop, whose
    // timer would otherwise find the deadline used up.
    run->deadline = QDeadlineTimer(run->deadline.remainingTime() + answering.elapsed());
    // No answer means that the person gave up, so the mount is aborted instead of asked again.
    if (!answer || run->cancelled) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    if (answer->anonymous && question.anonymousAllowed) {
        g_mount_operation_set_anonymous(operation, TRUE);
    } else {
        // An empty user or domain means the default that came with the question.
        if (question.needsUser)
            g_mount_operation_set_username(operation, (answer->user.isEmpty() ? question.user : answer->user).toUtf8().constData());
        if (question.needsDomain)
            g_mount_operation_set_domain(operation,
                                         (answer->domain.isEmpty() ? question.domain : answer->domain).toUtf8().constData());
        if (question.needsPassword) {
            QByteArray password = answer->password.toUtf8();
            g_mount_operation_set_password(operation, password.constData());
            // The local UTF-8 copy is overwritten once it has been handed over; GIO has made its
            // own.
            std::memset(password.data(), 0, password.size());
        }
    }
    // Keeps GIO from saving the password in the user's keyring.
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// Questions with choices (a server's certificate to trust, a share to pick) are declined:
// the failure then names what was asked.
void askQuestion(GMountOperation *operation, const char *message, const char **, gpointer data)
{
    static_cast<GioRun *>(data)->question = QString::fromUtf8(message).section(QLatin1Char('\n'), 0, 0);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

QString pathOf(GFile *file)
{
    // GIO gives null for a location without a local path, which becomes an empty string. Otherwise
    // the string is ours to free.
    char *path = g_file_get_path(file);
    const QString folder = path ? QString::fromUtf8(path) : QString();
    g_free(path);
    return folder;
}

} // namespace

GioShareResult mountShareWithGio(const QString &uri, const ShareAnswerer &answer, const std::function<bool()> &isCancelled,
                                 int timeoutMs)
{
    GioRun run(isCancelled, timeoutMs);
    // A pointer to the caller's object is enough, since this function doesn't return before the
    // mount call has ended.
    run.answer = &answer;
    GFile *file = g_file_new_for_uri(uri.toUtf8().constData());
    GMountOperation *operation = g_mount_operation_new();
    g_signal_connect(operation, "ask-password", G_CALLBACK(askPassword), &run);
    g_signal_connect(operation, "ask-question", G_CALLBACK(askQuestion), &run);
    g_file_mount_enclosing_volume(
        file, G_MOUNT_MOUNT_NONE, operation, run.cancellable,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *run = static_cast<GioRun *>(data);
            g_file_mount_enclosing_volume_finish(G_FILE(source), result, &run->error);
            run->finish();
        },
        &run);
    run.wait();
    // The handlers point at a local variable, so they are cut off before it goes, in case
    // something else still holds the operation.
    g_signal_handlers_disconnect_by_data(operation, &run);
    g_object_unref(operation);

    GioShareResult result;
    // A share that is already mounted is what the caller wanted, so this error counts as success.
    if (run.error && !g_error_matches(run.error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        result = run.failure();
    } else if (run.cancelled || run.timedOut) {
        // The mount may have completed just as the cancel or time-out came. The caller is still
        // told that the run was stopped.
        result = run.failure();
    } else {
        result.status = GioShareResult::Status::done;
        // gvfs-fuse shows every mount under one folder; a share without it has no path.
        // gvfsd starts it with itself, so the first mount after gvfsd started may come
        // before it; and a share mounted again soon after it went is still remembered as
        // missing by the kernel for a second or so. Wait for the folder, so whoever opens
        // it finds it.
        const QDeadlineTimer appears(10'000);
        result.folder = pathOf(file);
        // This wait has its own limit of ten seconds, apart from timeoutMs. Running out or being
        // cancelled here leaves the status at done, as the share is mounted; the folder may then
        // be empty or not exist yet.
        while ((result.folder.isEmpty() || !QFileInfo::exists(result.folder)) && !appears.hasExpired()
               && !(isCancelled && isCancelled())) {
            QThread::msleep(50);
            if (result.folder.isEmpty()) {
                GFile *again = g_file_new_for_uri(uri.toUtf8().constData());
                result.folder = pathOf(again);
                g_object_unref(again);
            }
        }
    }
    g_object_unref(file);
    return result;
}

namespace {

GioShareResult unmountOnce(const QString &folder, const std::function<bool()> &isCancelled, const QDeadlineTimer &deadline)
{
    GioRun run(isCancelled, 0);
    // Replaces the zero time-out above with the caller's deadline, so repeated attempts share one
    // limit instead of each starting afresh.
    run.deadline = deadline;
    // gvfs maps a path under its fuse folder back to the share it shows.
    GFile *file = g_file_new_for_path(folder.toUtf8().constData());
    GMount *mount = g_file_find_enclosing_mount(file, run.cancellable, &run.error);
    g_object_unref(file);
    if (!mount)
        return run.failure();
    GMountOperation *operation = g_mount_operation_new();
    g_mount_unmount_with_operation(
        mount, G_MOUNT_UNMOUNT_NONE, operation, run.cancellable,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *run = static_cast<GioRun *>(data);
            g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &run->error);
            run->finish();
        },
        &run);
    run.wait();
    g_object_unref(operation);
    g_object_unref(mount);
    // As in mounting, a stop counts even when the call itself ended without an error.
    if (run.error || run.cancelled || run.timedOut)
        return run.failure();
    GioShareResult done;
    done.status = GioShareResult::Status::done;
    return done;
}

} // namespace

GioShareResult unmountShareWithGio(const QString &folder, const std::function<bool()> &isCancelled, int timeoutMs,
                                   int busyGraceMs)
{
    // Two limits run side by side: the deadline bounds the whole unmount, the grace period just
    // the repeating after "busy". The grace is checked after an attempt, so with a grace of 0 the
    // share is still asked once.
    const QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer graceEnds(busyGraceMs);
    for (;;) {
        GioShareResult result = unmountOnce(folder, isCancelled, deadline);
        // gvfs refuses while any job of the share still runs: the upload of a file just
        // copied in, a listing or a preview end within moments, so a busy share is asked
        // again for a short while before the person is told.
        if (result.status != GioShareResult::Status::failed || result.code != G_IO_ERROR_BUSY || graceEnds.hasExpired())
            return result;
        // The pause is cut into 50 ms steps so that a cancel or the deadline is noticed during it.
        for (int waited = 0; waited < busyRetryMs; waited += 50) {
            if (isCancelled && isCancelled())
                return {GioShareResult::Status::cancelled, {}, 0, {}, {}};
            if (deadline.hasExpired())
                return {GioShareResult::Status::timedOut, {}, 0, {}, {}};
            QThread::msleep(50);
        }
    }
}

bool hostNameIsUnknown(const QString &host)
{
    GResolver *resolver = g_resolver_get_default();
    GError *error = nullptr;
    GList *addresses = g_resolver_lookup_by_name(resolver, host.toUtf8().constData(), nullptr, &error);
    // True only when the resolver says that the name doesn't exist. Other failures, such as a
    // resolver that can't be reached, give false, because they prove nothing about the name. The
    // lookup blocks and has no cancellable.
    const bool unknown = !addresses && error && g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND);
    if (addresses)
        g_resolver_free_addresses(addresses);
    if (error)
        g_error_free(error);
    g_object_unref(resolver);
    return unknown;
}
