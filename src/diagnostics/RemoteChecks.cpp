// The remote servers' text handling, without a server: the ssh configuration's hosts, the
// quoting of remote command lines through the real quoting and a real sh, the listing parser
// and ssh targets of addresses; then the per-folder view memory and its reset.
#include "browser/FolderViewMemory.h"
#include "diagnostics/SelfTest.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"
#include "remote/RemoteListing.h"
#include "remote/RemoteShell.h"
#include "remote/SshConfigHosts.h"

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
