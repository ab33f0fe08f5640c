/*
 * Mounts and unmounts shares through GIO, turning its asynchronous calls into blocking ones.
 * mountShare and unmountShare each push a main context of their own, start the operation with a
 * MountState as callback data, and iterate the context until the finishing callback sets `done`.
 * During a mount, GIO calls back into askPassword and askQuestion, which answer from the prepared
 * state or abort. What went wrong is gathered into a ShareMountFailure, from which
 * shareMountSentence picks the text; an empty text stands for a cancel.
 */
#include "remote/ShareMount.h"

#include "platform/FileNames.h"

#include <gio/gio.h>

namespace {

// A GLib main context of the calling thread's own, pushed for the calls made while it lives.
struct ThreadContext
{
    // GIO delivers an asynchronous call's callbacks to the context that was the thread's default
    // when the call started. The object must therefore exist before the call and outlive the loop
    // that waits for it.
    GMainContext *context = g_main_context_new();
    ThreadContext() { g_main_context_push_thread_default(context); }
    ~ThreadContext()
    {
        // Popping has to happen on the thread that pushed, and before the last reference held here
        // is dropped.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
};

// Shared by a blocking function and its GIO callbacks through a plain pointer. It lives on the
// blocking function's stack, so that function must not return before `done` is set. The callbacks
// run inside the loop on the same thread, so no lock is needed.
struct MountState
{
    QByteArray user;
    QByteArray password;
    int asked = 0;
    bool passwordRefused = false;
    bool passwordMissing = false;
    bool done = false;
    // Set by the finishing callback, null on success; the function that owns the state frees it.
    GError *error = nullptr;
};

void askPassword(GMountOperation *operation, const char *, const char *defaultUser, const char *defaultDomain,
                 GAskPasswordFlags flags, gpointer data)
{
    auto *state = static_cast<MountState *>(data);
    // The first question raises the count to 1 and is answered. A second raises it to 2 and
    // aborts, marking the password as refused if there was one and as missing if there was none.
    if (++state->asked > 1) {
        // Asked again: what was given was refused (an anonymous login included). Trying the
        // same again never helps.
        (state->password.isEmpty() ? state->passwordMissing : state->passwordRefused) = true;
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    // Only what the flags ask for is filled in. A user name from the address wins over the one the
    // service proposes.
    if (flags & G_ASK_PASSWORD_NEED_USERNAME)
        g_mount_operation_set_username(operation, state->user.isEmpty() ? defaultUser : state->user.constData());
    if (flags & G_ASK_PASSWORD_NEED_DOMAIN)
        g_mount_operation_set_domain(operation, defaultDomain);
    if (flags & G_ASK_PASSWORD_NEED_PASSWORD) {
        if (state->password.isEmpty()) {
            // With neither a password nor an anonymous login to offer, the first question already
            // ends the mount. The flag set here later selects the sentence that asks for a name
            // and password.
            if (!(flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED)) {
                state->passwordMissing = true;
                g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
                return;
            }
            g_mount_operation_set_anonymous(operation, TRUE);
        } else {
            g_mount_operation_set_password(operation, state->password.constData());
        }
    }
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    // Every path through this handler sends exactly one reply; the mount waits for it, and without
    // one the loop would keep turning until a cancel.
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

void askQuestion(GMountOperation *operation, const char *, const char **, gpointer)
{
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void mounted(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *state = static_cast<MountState *>(data);
    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &state->error);
    // Set after the finish call has stored its error, so the state is complete when the loop ends.
    state->done = true;
}

void unmounted(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *state = static_cast<MountState *>(data);
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &state->error);
    state->done = true;
}

// Runs the thread's context until `state` is done, cancelling when asked to.
void runUntilDone(GMainContext *context, MountState &state, GCancellable *cancellable,
                  const std::function<bool()> &isCancelled)
{
    // A tick every 50 ms wakes the blocking iteration so the cancel is looked at.
    GSource *tick = g_timeout_source_new(50);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    // A cancel doesn't leave the loop: it goes on until the finishing callback has run, usually
    // with a cancelled error. Returning earlier would leave GIO with a pointer to a state that is
    // gone. Cancelling again on later turns has no effect.
    while (!state.done) {
        if (cancellable && isCancelled && isCancelled())
            g_cancellable_cancel(cancellable);
        g_main_context_iteration(context, TRUE);
    }
    // Destroying takes the tick out of the context; the unref then drops the reference from its
    // creation.
    g_source_destroy(tick);
    g_source_unref(tick);
}

QString shownServer(const QUrl &url)
{
    return url.host().isEmpty() ? url.toString() : url.host();
}

} // namespace

QString shareMountSentence(const ShareMountFailure &failure, const QString &server)
{
    // The flags come before the code, because an aborted question may end with a code such as
    // G_IO_ERROR_FAILED_HANDLED. That code alone gives an empty text and would pass for a cancel.
    if (failure.passwordRefused)
        return QStringLiteral("wrong name or password");
    if (failure.passwordMissing)
        return QStringLiteral("%1 asks for a name and password: enter them and connect again.").arg(server);
    switch (failure.code) {
    case G_IO_ERROR_CANCELLED:
    case G_IO_ERROR_FAILED_HANDLED:
        return {};
    case G_IO_ERROR_PERMISSION_DENIED:
        return QStringLiteral("wrong name or password");
    case G_IO_ERROR_HOST_NOT_FOUND:
        return QStringLiteral("Can't find a server called %1.").arg(server);
    case G_IO_ERROR_CONNECTION_REFUSED:
        return QStringLiteral("%1 refused the connection: no share is served there.").arg(server);
    case G_IO_ERROR_TIMED_OUT:
        return QStringLiteral("%1 didn't answer in time.").arg(server);
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return QStringLiteral("Can't reach %1 from this computer.").arg(server);
    case G_IO_ERROR_NOT_SUPPORTED:
        return QStringLiteral("This computer can't mount such shares (the desktop's gvfs backends are missing).");
    case G_IO_ERROR_NOT_FOUND:
        return QStringLiteral("%1 has no such share.").arg(server);
    default:
        break;
    }
    // Some backends report a refused login only in their text.
    if (failure.message.contains(QLatin1String("Unauthorized")) || failure.message.contains(QLatin1String("Authentication")))
        return QStringLiteral("wrong name or password");
    return failure.message.isEmpty() ? QStringLiteral("The share couldn't be mounted.") : failure.message;
}

ShareMountResult mountShare(const QUrl &url, const QString &password, const std::function<bool()> &isCancelled)
{
    ThreadContext thread;
    QUrl bare = url;
    bare.setPassword(QString());
    const QByteArray uri = bare.toEncoded();
    GFile *file = g_file_new_for_uri(uri.constData());
    GMountOperation *operation = g_mount_operation_new();
    GCancellable *cancellable = g_cancellable_new();
    MountState state;
    state.user = bare.userName().toUtf8();
    state.password = password.toUtf8();
    // Both handlers are connected before the mount starts, as the questions arrive while the
    // context runs.
    g_signal_connect(operation, "ask-password", G_CALLBACK(askPassword), &state);
    g_signal_connect(operation, "ask-question", G_CALLBACK(askQuestion), &state);
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, operation, cancellable, mounted, &state);
    runUntilDone(thread.context, state, cancellable, isCancelled);
    // The password leaves memory with the state; GIO was told never to save it.
    state.password.fill('\0');

    ShareMountResult result;
    ShareMountFailure failure;
    // A share that is mounted already counts as success: the code stays 0 and the local folder is
    // looked up as after a fresh mount.
    if (state.error && !g_error_matches(state.error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        failure.code = state.error->domain == G_IO_ERROR ? state.error->code : G_IO_ERROR_FAILED;
        failure.message = QString::fromUtf8(state.error->message);
    }
    failure.passwordRefused = state.passwordRefused;
    failure.passwordMissing = state.passwordMissing;
    // Freed only now, after the message has been copied into the failure.
    if (state.error)
        g_error_free(state.error);
    if (failure.code != 0 || failure.passwordRefused || failure.passwordMissing) {
        const QString sentence = shareMountSentence(failure, shownServer(bare));
        result.status = sentence.isEmpty() ? ShareMountResult::Status::cancelled : ShareMountResult::Status::failed;
        result.message = sentence;
    } else if (char *path = g_file_get_path(file)) {
        result.status = ShareMountResult::Status::mounted;
        result.folder = FileNames::fromKernel(path);
        g_free(path);
    } else {
        // The status keeps its default, failed: without a path there is no folder to show,
        // although the mount itself stands.
        result.message = QStringLiteral("The share is mounted, but it has no local folder (gvfs-fuse may be missing).");
    }
    g_object_unref(cancellable);
    g_object_unref(operation);
    g_object_unref(file);
    return result;
}

QString unmountShare(const QUrl &url)
{
    ThreadContext thread;
    QUrl bare = url;
    bare.setPassword(QString());
    GFile *file = g_file_new_for_uri(bare.toEncoded().constData());
    GError *error = nullptr;
    // The mount comes with a reference of its own, so the file can be released before it is used.
    GMount *mount = g_file_find_enclosing_mount(file, nullptr, &error);
    g_object_unref(file);
    if (!mount) {
        // No enclosing mount means there is nothing to undo, which counts as done; the lookup's
        // error is dropped.
        g_clear_error(&error);
        return {};
    }
    MountState state;
    g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, unmounted, &state);
    // Without a cancellable or a cancel check, only the finishing callback ends this wait.
    runUntilDone(thread.context, state, nullptr, {});
    g_object_unref(mount);
    if (!state.error)
        return {};
    const QString message = QString::fromUtf8(state.error->message);
    g_error_free(state.error);
    return message;
}
