/*
 * Shares files by running external programs: xdg-email for a new mail, kdeconnect-cli for paired
 * devices. Functions that run a program look it up first and turn a missing one into an error
 * sentence or an empty list. The mail is started detached, while the kdeconnect-cli runs are
 * waited for. A Device found by availableDevices() goes to sendToDevice(), which uses its id and
 * not its name.
 */
#include "platform/ShareTargets.h"

#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"

namespace ShareTargets {
namespace {

QString tool(const char *name)
{
    return findTool(QString::fromLatin1(name), true);
}

} // namespace

bool canMail()
{
    return !tool("xdg-email").isEmpty();
}

bool hasKdeConnect()
{
    return !tool("kdeconnect-cli").isEmpty();
}

QStringList mailArguments(const QStringList &paths)
{
    QStringList arguments;
    for (const QString &path : paths)
        arguments << QStringLiteral("--attach") << path;
    return arguments;
}

std::optional<QString> mail(const QStringList &paths)
{
    const QString program = tool("xdg-email");
    if (program.isEmpty())
        return QStringLiteral("No mail program is set up on this computer.");
    if (!startDetached(program, mailArguments(paths)))
        return QStringLiteral("Couldn't start the mail program.");
    return std::nullopt;
}

QList<Device> parseDevices(const QByteArray &output)
{
    QList<Device> devices;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        // A line without a blank is an id that also serves as the name: "abc Pixel 7" gives "abc"
        // and "Pixel 7", "abc" gives "abc" twice.
        const QString id = blank < 0 ? line : line.left(blank);
        if (id.startsWith(QLatin1Char('-')))
            continue;
        const QString name = blank < 0 ? id : line.mid(blank + 1).trimmed();
        devices.append({id, name.isEmpty() ? id : name});
    }
    return devices;
}

QList<Device> availableDevices()
{
    const QString program = tool("kdeconnect-cli");
    if (program.isEmpty())
        return {};
    ProcessRequest request;
    request.program = program;
    request.arguments = {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")};
    request.timeoutMs = 10'000;
    const ProcessResult result = runProcess(request);
    // A failed run gives the same empty list as a run that found no device.
    return result.ok() ? parseDevices(result.output) : QList<Device>();
}

std::optional<QString> sendToDevice(const Device &device, const QStringList &paths)
{
    const QString program = tool("kdeconnect-cli");
    if (program.isEmpty())
        return QStringLiteral("KDE Connect isn't installed.");
    // The first failure ends the loop: files before it have been sent, files after it are not
    // tried. The 60 s limit counts per file, so three files may block for about three minutes.
    for (const QString &path : paths) {
        ProcessRequest request;
        request.program = program;
        request.arguments = {QStringLiteral("--device"), device.id, QStringLiteral("--share"), path};
        request.timeoutMs = 60'000;
        const ProcessResult result = runProcess(request);
        if (!result.ok())
            return result.message;
    }
    return std::nullopt;
}

} // namespace ShareTargets
