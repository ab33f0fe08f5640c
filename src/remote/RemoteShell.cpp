#include "remote/RemoteShell.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessRunner.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace RemoteShell {

const QStringList &sshOptions()
{
    static const QStringList options = {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                                        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
                                        QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15")};
    return options;
}

QString sshProgram()
{
    return findTool(QStringLiteral("ssh"));
}

QString quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellCommand(const QString &script, const QStringList &arguments)
{
    QString line = QStringLiteral("sh -c ") + quote(script) + QStringLiteral(" velto");
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + quote(argument);
    return line;
}

QByteArray newMarker()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArrayLiteral("velto-") + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

QString framedScript(const QString &script, QByteArrayView marker, bool closing)
{
    // printf joins the marker's two halves: the command's own text never holds it whole.
    const qsizetype half = marker.size() / 2;
    const QString pieces = QLatin1Char('\'') + QString::fromLatin1(marker.first(half)) + QStringLiteral("' '")
        + QString::fromLatin1(marker.sliced(half)) + QLatin1Char('\'');
    const QString opening = QStringLiteral("printf '\\n%s%s\\n' ") + pieces;
    const QString closingLine = QStringLiteral("printf '\\n%s%s %s\\n' ") + pieces + QStringLiteral(" \"$s\"");
    return opening + QStringLiteral("; ") + opening + QStringLiteral(" >&2\n(\n") + script + QStringLiteral("\n)\ns=$?; ")
        + closingLine + QStringLiteral(" >&2; ") + (closing ? closingLine + QStringLiteral("; ") : QString())
        + QStringLiteral("exit \"$s\"");
}

Frame unframe(QByteArrayView output, QByteArrayView marker)
{
    Frame frame;
    const QByteArray opening = '\n' + marker.toByteArray() + '\n';
    const qsizetype start = output.indexOf(opening);
    if (start < 0)
        return frame;
    frame.opened = true;
    QByteArrayView rest = output.sliced(start + opening.size());
    // The last closing line counts: a login file may print after it, never the script.
    const QByteArray closing = '\n' + marker.toByteArray() + ' ';
    const qsizetype end = rest.lastIndexOf(closing);
    if (end >= 0) {
        const QByteArrayView line = rest.sliced(end + closing.size());
        const qsizetype stop = line.indexOf('\n');
        bool ok = false;
        const int status = stop > 0 ? line.first(stop).toByteArray().toInt(&ok) : 0;
        if (ok) {
            frame.status = status;
            rest = rest.first(end);
        }
    }
    frame.out = rest.toByteArray();
    return frame;
}

QByteArray unframeErrors(QByteArrayView errors, QByteArrayView marker)
{
    const Frame frame = unframe(errors, marker);
    return frame.opened ? frame.out : errors.toByteArray();
}

bool isUsableTarget(const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(target.cbegin(), target.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QStringList sshArguments(const QString &target, const QString &command)
{
    QStringList arguments = sshOptions();
    QString destination = target;
    if (target.startsWith(QLatin1String("ssh://"))) {
        const QUrl url(target, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            if (url.port() > 0)
                arguments << QStringLiteral("-p") << QString::number(url.port());
            // ssh takes the user from the text before the last "@"; an IPv6 host goes bare.
            destination = url.userName().isEmpty() ? url.host() : url.userName() + QLatin1Char('@') + url.host();
        }
    }
    arguments << QStringLiteral("--") << destination;
    if (!command.isEmpty())
        arguments << command;
    return arguments;
}

Output run(const QString &target, const QString &script, const QStringList &arguments, double timeLimitSeconds,
           qint64 outputLimit)
{
    Output output;
    if (!isUsableTarget(target)) {
        output.err = QStringLiteral("“%1” isn't a server name Velto can use.").arg(target);
        return output;
    }
    ChildProcess::Launch launch;
    launch.program = sshProgram();
    if (launch.program.isEmpty()) {
        output.err = QStringLiteral("The ssh client isn't installed (Debian's openssh-client).");
        return output;
    }
    const QByteArray marker = newMarker();
    launch.arguments = sshArguments(target, shellCommand(framedScript(script, marker, true), arguments));
    // The limit is the script's own output: the frame's two lines come on top of it.
    const qint64 frameBytes = 2 * (marker.size() + 2) + 16;
    const qint64 rawLimit = outputLimit > std::numeric_limits<qint64>::max() - frameBytes ? outputLimit
                                                                                           : outputLimit + frameBytes;
    QString failure;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, &failure);
    if (!child) {
        output.err = failure;
        return output;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(qint64(timeLimitSeconds * 1000.0));
    std::optional<Clock::time_point> killAt;
    QByteArray errorBytes;
    constexpr qsizetype errorKeep = qsizetype(1) << 20;
    // Both pipes are drained together until both end, whatever the child does meanwhile.
    while (child->outputFd() >= 0 || child->errorFd() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        for (const int fd : {child->outputFd(), child->errorFd()}) {
            if (fd >= 0)
                fds[count++] = {fd, POLLIN, 0};
        }
        const Clock::time_point wake = killAt ? *killAt : deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        const int ready = ::poll(fds, count, int(std::clamp<qint64>(left, 0, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const bool isOut = fds[i].fd == child->outputFd();
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0 && isOut) {
                const qint64 room = std::max<qint64>(rawLimit - output.out.size(), 0);
                output.out.append(buffer, std::min<qint64>(got, room));
                output.cut = output.cut || got > room;
            } else if (got > 0) {
                errorBytes.append(buffer, got);
                // The last lines are the ones worth showing.
                if (errorBytes.size() > errorKeep * 4)
                    errorBytes.remove(0, errorBytes.size() - errorKeep);
            } else if (got == 0 || errno != EINTR) {
                isOut ? child->closeOutput() : child->closeError();
            }
        }
        const Clock::time_point now = Clock::now();
        if (output.cut && child->outputFd() >= 0) {
            child->closeOutput();
            if (!killAt) {
                child->terminate();
                killAt = now + std::chrono::seconds(2);
            }
        }
        if (!killAt && now >= deadline) {
            output.timedOut = true;
            child->terminate();
            killAt = now + std::chrono::seconds(2);
        } else if (killAt && now >= *killAt) {
            child->kill();
            // Whatever still holds the pipes open is of no interest any more.
            child->closeOutput();
            child->closeError();
        }
    }
    output.status = child->wait();
    output.err = QString::fromUtf8(unframeErrors(errorBytes, marker));
    Frame frame = unframe(output.out, marker);
    output.out = std::move(frame.out);
    if (output.out.size() > outputLimit) {
        output.out.truncate(outputLimit);
        output.cut = true;
    }
    if (frame.status) {
        output.status = *frame.status;
    } else if (output.status != sshFailure && !output.timedOut) {
        // Without the closing line, any status but ssh's own failure is a login file's.
        if (!output.err.isEmpty() && !output.err.endsWith(QLatin1Char('\n')))
            output.err += QLatin1Char('\n');
        output.status = -1;
        output.err += frame.opened ? QStringLiteral("The server ended Velto's command before it finished.")
                                   : QStringLiteral("The server's login files kept Velto's command from running.");
    }
    if (output.timedOut) {
        if (!output.err.isEmpty() && !output.err.endsWith(QLatin1Char('\n')))
            output.err += QLatin1Char('\n');
        output.err += QStringLiteral("No answer within %1 seconds.").arg(timeLimitSeconds);
    }
    return output;
}

} // namespace RemoteShell

std::optional<SshTarget> sshTarget(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    SshTarget result;
    const QString user = url.userName();
    const int port = url.port();
    if (user.isEmpty() && port < 0) {
        result.target = host;
    } else {
        const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        result.target = QStringLiteral("ssh://") + (user.isEmpty() ? QString() : user + QLatin1Char('@')) + shownHost
            + (port < 0 ? QString() : QLatin1Char(':') + QString::number(port));
    }
    if (!url.path().isEmpty())
        result.path = url.path();
    return result;
}

QString displayHost(const QString &target)
{
    return target.startsWith(QLatin1String("ssh://")) ? target.mid(6) : target;
}

QString shortRemotePath(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 4)
        return path.isEmpty() ? QStringLiteral("~") : path;
    return QStringLiteral("…/") + pieces.mid(pieces.size() - 2).join(QLatin1Char('/'));
}

QString cleanSSHStderr(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(QLatin1String("Warning:")))
            return *line;
    }
    return {};
}

namespace {

bool hostKeyChanged(const QString &error)
{
    return error.contains(QLatin1String("REMOTE HOST IDENTIFICATION HAS CHANGED"))
        || error.contains(QLatin1String("POSSIBLE DNS SPOOFING DETECTED"));
}

} // namespace

bool isUnknownHostKey(const QString &error)
{
    if (hostKeyChanged(error))
        return false;
    return error.contains(QLatin1String("Host key verification failed"))
        || error.contains(QLatin1String("No matching host key")) || error.contains(QLatin1String("host key is known for"));
}

QString sshErrorMessage(int status, const QString &error, const QString &host)
{
    // Looked at in the whole output: ssh's warning banner stands above its last line.
    if (hostKeyChanged(error))
        return host
            + QStringLiteral(" has a different host key than the one in ~/.ssh/known_hosts. Velto won't connect: the server "
                             "may be an impostor. If the key changed on purpose, remove the old one with "
                             "“ssh-keygen -R HOST” and connect again.")
                  .replace(QLatin1String("HOST"), host);
    const QString line = cleanSSHStderr(error);
    if (line.contains(QLatin1String("Permission denied")))
        return host
            + QStringLiteral(" refused the ssh key. Velto only uses keys (no passwords): add your key to the server's "
                             "authorized_keys, or set it in ~/.ssh/config.");
    if (line.contains(QLatin1String("Could not resolve")))
        return QStringLiteral("Can't find a server called ") + host + QLatin1Char('.');
    if (line.contains(QLatin1String("timed out")) || line.contains(QLatin1String("Connection refused"))
        || line.contains(QLatin1String("No route")))
        return QStringLiteral("Can't reach ") + host + QStringLiteral(": ") + line;
    if (line.contains(QLatin1String("Host key verification failed")))
        return host
            + QStringLiteral(" isn't in ~/.ssh/known_hosts yet. Connect once with ssh in a terminal to confirm its "
                             "fingerprint.");
    if (!line.isEmpty())
        return line;
    return QStringLiteral("ssh exited with ") + QString::number(status);
}
