// The remote servers' text handling, without a server: the ssh configuration's hosts, the
// quoting of remote command lines through the real quoting and a real sh, the listing parser
// and ssh targets of addresses, the unpacking of a lying server's stream (a link it sends is
// never placed); then the per-folder view memory and its reset.
#include "browser/FolderViewMemory.h"
#include "diagnostics/SelfTest.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"
#include "remote/RemoteListing.h"
#include "remote/RemoteShell.h"
#include "remote/SshConfigHosts.h"
#include "transfers/ServerUnpack.h"
#include "transfers/TransferControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs a remote command line as the server's login shell would: /bin/sh -c LINE.
ProcessResult throughSh(const QString &line)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), line};
    request.timeoutMs = 30'000;
    return runProcess(request);
}

// A tar stream as a lying server sends it: "docs" a link to `outside`, then "docs/evil.txt".
bool writeLinkThenFile(const QString &path, const QByteArray &outside)
{
    struct archive *a = archive_write_new();
    archive_write_set_format_gnutar(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    struct archive_entry *entry = archive_entry_new();
    archive_entry_copy_pathname(entry, "docs");
    archive_entry_set_filetype(entry, AE_IFLNK);
    archive_entry_set_perm(entry, 0777);
    archive_entry_copy_symlink(entry, outside.constData());
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_clear(entry);
    static const char text[] = "written by the server";
    archive_entry_copy_pathname(entry, "docs/evil.txt");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, sizeof text - 1);
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK
        && archive_write_data(a, text, sizeof text - 1) == la_ssize_t(sizeof text - 1);
    archive_entry_free(entry);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Whether `path` is a link (not followed).
bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The stream of a lying server unpacked as a fetch (no links at all) and as a download of
// "docs" as a link: no link where a fetch goes, nothing written through one, nothing outside.
void runServerLinkCheck()
{
    const QString check = QStringLiteral("remote: a server-sent link is never placed");
    QTemporaryDir scratch;
    const QString outside = scratch.filePath(QStringLiteral("outside"));
    const QString stream = scratch.filePath(QStringLiteral("stream.tar"));
    if (!scratch.isValid() || !QDir().mkpath(outside) || !writeLinkThenFile(stream, QFile::encodeName(outside))) {
        selfTestFail(check + QStringLiteral(": couldn't make the fixture"));
        return;
    }
    bool ok = true;
    QStringList seen;
    for (const bool keepAskedLinks : {false, true}) {
        const QString into = scratch.filePath(keepAskedLinks ? QStringLiteral("download") : QStringLiteral("fetch"));
        QDir().mkpath(into);
        const int input = ::open(QFile::encodeName(stream).constData(), O_RDONLY | O_CLOEXEC);
        const int folder = ::open(QFile::encodeName(into).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ServerUnpack::Rules rules;
        rules.names = {QByteArrayLiteral("docs")};
        rules.keepAskedLinks = keepAskedLinks;
        TransferControl control;
        const ServerUnpack::Result result = input >= 0 && folder >= 0 ? ServerUnpack::unpack(input, folder, rules, control)
                                                                       : ServerUnpack::Result{QStringLiteral("not opened")};
        if (input >= 0)
            ::close(input);
        if (folder >= 0)
            ::close(folder);
        const bool linkPlaced = !keepAskedLinks && isLink(into + QStringLiteral("/docs"));
        const bool wroteOutside = QFile::exists(outside + QStringLiteral("/evil.txt"));
        ok = ok && !linkPlaced && !wroteOutside && (keepAskedLinks ? result.error.has_value() : result.linksLeftOut == 1);
        seen.append(result.error.value_or(ServerUnpack::leftOutNote(result)));
    }
    selfTestCheck(ok, check + QStringLiteral(" (") + seen.join(QStringLiteral("; ")) + QLatin1Char(')'));
}

} // namespace

void runSshConfigCheck(const SelfTestContext &)
{
    const QByteArray fixture = "Host *\n  User x\nHost mini mac-mini\n\tHostName 1.2.3.4\nhost box !bad gw?\n";
    const QStringList hosts = parseSSHConfigHosts(fixture);
    selfTestCheck(hosts == QStringList{QStringLiteral("mini"), QStringLiteral("mac-mini"), QStringLiteral("box")},
                  QStringLiteral("ssh config parsing skips wildcards (%1)").arg(selfTestList(hosts)));
}

void runRemoteParsingChecks(const SelfTestContext &)
{
    // The quoting as the runner does it, and what a real sh makes of the result.
    const QString quoted = RemoteShell::quote(QStringLiteral("it's"));
    const ProcessResult echoed =
        throughSh(RemoteShell::shellCommand(QStringLiteral("printf '%s' \"$1\""), {QStringLiteral("it's")}));
    selfTestCheck(quoted == QLatin1String("'it'\\''s'") && echoed.ok() && echoed.output == "it's",
                  QStringLiteral("remote: shell quoting"));

    const QByteArray listing = "/home/velto\nLinux\nd\t4096\t1700000000\tDocs\nf\t12\t1700000000.5\tnotes with\ttab.txt\n"
                               "l\t9\t1700000000\tlink\n";
    const std::optional<RemoteListing> parsed = parseRemoteListing(listing);
    selfTestCheck(parsed && parsed->folder == QLatin1String("/home/velto") && parsed->system == QLatin1String("Linux")
                      && parsed->entries.size() == 3,
                  QStringLiteral("remote: listing parsed"));
    bool tabKept = false;
    if (parsed) {
        for (const RemoteEntry &entry : parsed->entries) {
            if (entry.name == QLatin1String("notes with\ttab.txt")) {
                tabKept = entry.size == 12;
                break;
            }
        }
    }
    selfTestCheck(tabKept, QStringLiteral("remote: names with tabs keep the rest of the line"));

    const std::optional<SshTarget> withPort = sshTarget(QUrl(QStringLiteral("sftp://velto@nas.lan:2222/srv/media")));
    selfTestCheck(withPort && withPort->target == QLatin1String("ssh://velto@nas.lan:2222")
                      && withPort->path == QStringLiteral("/srv/media"),
                  QStringLiteral("remote: sftp address with user and port"));
    const std::optional<SshTarget> alias = sshTarget(QUrl(QStringLiteral("sftp://mini")));
    selfTestCheck(alias && alias->target == QLatin1String("mini"), QStringLiteral("remote: plain ssh alias"));

    runServerLinkCheck();
}

void runQuotingAndViewChecks(const SelfTestContext &context)
{
    const QString script = QStringLiteral("T=$(mktemp -d); trap 'rm -rf -- \"$T\"' EXIT; echo ok");
    const ProcessResult ran = throughSh(RemoteShell::shellCommand(script, {QStringLiteral("a b")}));
    const bool started = ran.status != ProcessResult::Status::FailedToStart;
    const QString output = QString::fromUtf8(ran.output);
    selfTestCheck(started && ran.ok() && output == QLatin1String("ok\n"),
                  QStringLiteral("remote: trap command quotes cleanly through /bin/sh (%1, %2)")
                      .arg(started ? QString::number(ran.exitCode) : QStringLiteral("not started"), output));

    // The real defaults, put back as they were whatever the checks find.
    Settings &settings = Settings::shared();
    const std::optional<QString> savedViews = settings.string(QStringLiteral("folderViews"));
    const std::optional<QString> savedOrder = settings.string(QStringLiteral("folderViewsOrder"));
    storeViewMode(ViewMode::grid, context.root, settings);
    selfTestCheck(storedViewMode(context.root, settings) == ViewMode::grid,
                  QStringLiteral("folderViews: set stores view mode"));
    forgetViewModes(settings);
    selfTestCheck(!storedViewMode(context.root, settings), QStringLiteral("folderViews: resetAll clears saved views"));
    if (savedViews)
        settings.setString(QStringLiteral("folderViews"), *savedViews);
    if (savedOrder)
        settings.setString(QStringLiteral("folderViewsOrder"), *savedOrder);
}
