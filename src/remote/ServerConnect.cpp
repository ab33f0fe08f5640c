/*
 * Mounts a network share by running the gio tool, and supplies the default hand-offs for opening
 * ssh hosts and shares. mountShareNow runs two processes in turn: `gio mount`, with the answers to
 * its questions on standard input, then `gio info` on the same URL, whose output names the local
 * folder. It blocks while they run, so the share hand-off puts it on the thread pool and ties its
 * cancel check to the returned future. The ssh hand-off works directly on the pane's state.
 */
#include "remote/ServerConnect.h"

#include "browser/BrowserState.h"

#include <QFileInfo>
#include <QtConcurrent>

namespace {

// gio's own prefix on its messages: "gio: smb://nas/docs: ".
QString gioMessage(const QString &text, const QString &url)
{
    QString message = text.trimmed();
    const QString prefix = QStringLiteral("gio: ") + url + QStringLiteral(": ");
    if (message.startsWith(prefix))
        message = message.mid(prefix.size());
    else if (message.startsWith(QLatin1String("gio: ")))
        message = message.mid(5);
    return message;
}

} // namespace

ProcessRequest shareMountRequest(const ServerRequest &request, const QString &gio)
{
    ProcessRequest run;
    run.program = gio;
    QUrl url = request.url;
    url.setPassword(QString());
    // The URL must stay the last argument: mountShareNow reads it back from there for the info run
    // and for trimming the error text.
    run.arguments = {QStringLiteral("mount"), QStringLiteral("--"), url.toString()};
    // gio asks, one line each: the user (empty keeps the address's), the domain for smb
    // (empty keeps the default), then the password. Without a password nothing is answered,
    // and gio ends when its question finds no answer.
    if (!request.password.isEmpty()) {
        // User “ann” with password “pw” gives the lines “ann”, “” and “pw” for smb, but “ann” and
        // “pw” for dav. A line too many or too few would put the password under the wrong
        // question.
        QByteArray answers = url.userName().toUtf8() + '\n';
        if (url.scheme() == u"smb")
            answers += '\n';
        answers += request.password.toUtf8() + '\n';
        run.input = answers;
    }
    run.timeoutMs = 120'000;
    return run;
}

QString localPathFromGioInfo(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        // The label is 12 characters long, so mid(12) starts at the path itself. The first
        // matching line wins.
        if (line.startsWith("local path: "))
            return QString::fromUtf8(line.mid(12)).trimmed();
    }
    return {};
}

ShareMountResult mountShareNow(const ServerRequest &request, const std::function<bool()> &isCancelled)
{
    const QString gio = findTool(QStringLiteral("gio"));
    if (gio.isEmpty())
        return {ShareMountResult::Status::failed, {},
                QStringLiteral("Network shares need the desktop's file service (gio), which isn't installed.")};
    if (request.url.scheme() == u"afp" && !QFileInfo::exists(QStringLiteral("/usr/share/gvfs/mounts/afp.mount")))
        return {ShareMountResult::Status::failed, {}, QStringLiteral("AFP isn't supported on this computer.")};

    ProcessRequest mount = shareMountRequest(request, gio);
    mount.isCancelled = isCancelled;
    const ProcessResult mounted = runProcess(mount);
    const QString url = mount.arguments.last();
    // Looked at before the error text, so that a cancelled run brings no failure sentence with it.
    if (mounted.status == ProcessResult::Status::Cancelled)
        return {ShareMountResult::Status::cancelled, {}, {}};
    const QString error = gioMessage(QString::fromUtf8(mounted.errorOutput), url);
    // A share that is mounted already is just as good.
    if (!mounted.ok() && !error.contains(QLatin1String("already mounted"), Qt::CaseInsensitive))
        return {ShareMountResult::Status::failed, {}, error.isEmpty() ? mounted.message : error};

    ProcessRequest info;
    info.program = gio;
    info.arguments = {QStringLiteral("info"), QStringLiteral("--"), url};
    info.timeoutMs = 60'000;
    info.isCancelled = isCancelled;
    const ProcessResult described = runProcess(info);
    // A run that went wrong and output without a path both leave the folder empty, and so share
    // the failure below.
    const QString folder = described.ok() ? localPathFromGioInfo(described.output) : QString();
    if (folder.isEmpty())
        return {ShareMountResult::Status::failed, {},
                QStringLiteral("The share is mounted, but it has no local folder (gvfs-fuse may be missing).")};
    return {ShareMountResult::Status::mounted, folder, {}};
}

std::shared_ptr<ServerHandOffs> ServerHandOffs::shared()
{
    // Built on the first call and then shared: a function replaced in it is replaced for all
    // holders of the pointer.
    static const auto offs = [] {
        auto made = std::make_shared<ServerHandOffs>();
        made->openRemote = [](BrowserState &state, const ServerRequest &request) {
            // Asked before connecting, so the state is left alone when nothing fills the slot.
            if (!state.handOffs().provides(PaneHandOffs::Slot::makeRemote))
                return false;
            state.connectRemote(request.target, request.remotePath);
            return state.remote() != nullptr;
        };
        made->mountShare = [](const ServerRequest &request) {
            // The request is captured by value because the task can outlive the caller's
            // reference. The promise may be captured by reference, since mountShareNow returns
            // before the task does.
            return QtConcurrent::run([request](QPromise<ShareMountResult> &promise) {
                promise.addResult(mountShareNow(request, [&promise] { return promise.isCanceled(); }));
            });
        };
        return made;
    }();
    return offs;
}
