/*
 * Fetches the host keys of a server ssh doesn't know yet and, once accepted, records them.
 * scanHostKeys chains three tools through runTool: ssh -G for the effective settings, ssh-keyscan
 * for the keys, ssh-keygen for their fingerprints. The results travel in a HostKeyOffer, whose
 * question() words the prompt. trustHostKeys turns the same offer into lines of the known-hosts
 * file. The offer is the only state passed between the two steps, and scanning itself writes no
 * key.
 */
#include "remote/HostKeys.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "key value" lines of ssh -G, the first value of each key.
QHash<QString, QString> configValues(const QByteArray &output)
{
    QHash<QString, QString> values;
    for (const QByteArray &line : output.split('\n')) {
        // Splits at the first space only, so a value may hold spaces itself: "port 22" gives
        // "port" and "22". A line with no space, or starting with one, has no key and is skipped.
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(space));
        if (!values.contains(key))
            values.insert(key, QString::fromUtf8(line.mid(space + 1)).trimmed());
    }
    return values;
}

// A tool that can't be found yields a result holding only a message, so callers handle it like a
// failed run. Each run is limited to 30 seconds.
ProcessResult runTool(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    ProcessRequest request;
    request.program = findTool(name);
    if (request.program.isEmpty()) {
        ProcessResult missing;
        missing.message = QStringLiteral("“%1” isn't installed (Debian's openssh-client).").arg(name);
        return missing;
    }
    request.arguments = arguments;
    request.input = input;
    request.timeoutMs = 30'000;
    return runProcess(request);
}

} // namespace

QString HostKeyOffer::question() const
{
    // One arg() call with three texts fills the places in a single pass, so a "%2" inside a host
    // name isn't replaced in turn.
    return QStringLiteral("Velto hasn't connected to %1 before, so it can't tell yet whether this is the right server. "
                          "Its key's fingerprint is:\n\n%2\n\nCompare it with the one the server's owner gives you. "
                          "Trust it, and Velto remembers the key in %3 and connects.")
        .arg(shownHost, fingerprints.join(QLatin1Char('\n')), Paths::abbreviatedWithTilde(knownHostsFile));
}

QByteArray hashedHostField(const QByteArray &host, const QByteArray &salt)
{
    // The salt is the HMAC key and the host the message; swapped, ssh would find no match. Salt
    // and SHA-1 digest are 20 bytes each, so each becomes 28 base64 characters.
    const QByteArray mac = QMessageAuthenticationCode::hash(host, salt, QCryptographicHash::Sha1);
    return "|1|" + salt.toBase64() + '|' + mac.toBase64();
}

std::optional<HostKeyOffer> scanHostKeys(const QString &target, QString *error)
{
    auto fail = [error](const QString &sentence) -> std::optional<HostKeyOffer> {
        if (error)
            *error = sentence;
        return std::nullopt;
    };
    if (!RemoteShell::isUsableTarget(target))
        return fail(QStringLiteral("“%1” isn't a server name Velto can use.").arg(target));
    const ProcessResult config = runTool(QStringLiteral("ssh"), QStringList{QStringLiteral("-G")}
                                                                     + RemoteShell::sshArguments(target, QString()));
    if (!config.ok())
        return fail(config.message);
    const QHash<QString, QString> values = configValues(config.output);
    const QString hostName = values.value(QStringLiteral("hostname"));
    const QString port = values.value(QStringLiteral("port"), QStringLiteral("22"));
    // The name becomes an argument of ssh-keyscan, where a leading dash would read as an option.
    // toInt() gives 0 for text that isn't a number, so that is refused too.
    if (hostName.isEmpty() || hostName.startsWith(QLatin1Char('-')) || port.toInt() <= 0)
        return fail(QStringLiteral("ssh couldn't say where %1 is.").arg(displayHost(target)));

    HostKeyOffer offer;
    offer.target = target;
    offer.shownHost = displayHost(target);
    offer.knownHostsFile = values.value(QStringLiteral("userknownhostsfile")).section(QLatin1Char(' '), 0, 0);
    if (offer.knownHostsFile.isEmpty())
        offer.knownHostsFile = Paths::homeFolder() + QStringLiteral("/.ssh/known_hosts");
    offer.knownHostsFile = Paths::expandingTilde(offer.knownHostsFile);
    offer.hashNames = values.value(QStringLiteral("hashknownhosts")) == u"yes";
    const QString named = values.value(QStringLiteral("hostkeyalias"), hostName);
    // ssh looks the key up under exactly this text. For example.org on port 2222 it is
    // "[example.org]:2222"; with the alias "web" it is plain "web", whatever the port.
    offer.hostField = port == u"22" || values.contains(QStringLiteral("hostkeyalias"))
        ? named
        : QLatin1Char('[') + named + QStringLiteral("]:") + port;

    const ProcessResult scanned = runTool(QStringLiteral("ssh-keyscan"),
                                          {QStringLiteral("-T"), QStringLiteral("10"), QStringLiteral("-p"), port,
                                           QStringLiteral("--"), hostName});
    // The exit status isn't consulted; what counts is whether a key was collected.
    for (const QByteArray &line : scanned.output.split('\n')) {
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        // A line reads "host type key". The host word is dropped, since hostField takes its place
        // when the key is written, and a repeated key is kept once.
        if (words.size() >= 3 && !offer.keys.contains(words.at(1) + ' ' + words.at(2)))
            offer.keys.append(words.at(1) + ' ' + words.at(2));
    }
    if (offer.keys.isEmpty())
        return fail(QStringLiteral("%1 didn't offer a host key.").arg(offer.shownHost));

    QByteArray listed;
    // ssh-keygen expects a host before the key, so "x" stands in for it and turns up again as the
    // third word of its output.
    for (const QByteArray &key : std::as_const(offer.keys))
        listed += "x " + key + '\n';
    const ProcessResult printed = runTool(QStringLiteral("ssh-keygen"),
                                          {QStringLiteral("-l"), QStringLiteral("-f"), QStringLiteral("-")}, listed);
    for (const QByteArray &line : printed.output.split('\n')) {
        // "256 SHA256:abc… x (ED25519)"
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 4)
            offer.fingerprints.append(QString::fromUtf8(words.at(1) + ' ' + words.last()));
    }
    // A key without a fingerprint would be trusted without having been shown, so one missing line
    // rejects the whole offer.
    if (offer.fingerprints.size() != offer.keys.size())
        return fail(QStringLiteral("The key of %1 couldn't be read.").arg(offer.shownHost));
    return offer;
}

QString trustHostKeys(const HostKeyOffer &offer)
{
    const QString folder = QFileInfo(offer.knownHostsFile).path();
    if (!QFileInfo::exists(folder) && !Paths::ensurePrivateFolder(folder))
        return QStringLiteral("Velto couldn't make the folder %1.").arg(Paths::abbreviatedWithTilde(folder));
    QByteArray lines;
    for (const QByteArray &key : offer.keys) {
        QByteArray field = offer.hostField.toUtf8();
        if (offer.hashNames) {
            // Each key gets a fresh salt, so the same host looks different on every line. Five
            // 32-bit numbers fill the 20 bytes exactly.
            QByteArray salt(20, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 5);
            field = hashedHostField(field, salt);
        }
        lines += field + ' ' + key + '\n';
    }
    // O_APPEND keeps the existing entries, and 0600 applies only when the file is created here.
    // O_NONBLOCK makes the open fail rather than hang on a pipe nobody reads.
    const int fd = ::open(FileNames::toKernel(offer.knownHostsFile).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return QStringLiteral("Velto couldn't write %1: %2.")
            .arg(Paths::abbreviatedWithTilde(offer.knownHostsFile), QString::fromLocal8Bit(std::strerror(errno)));
    // A file whose last line has no line feed would swallow the first key into it.
    struct stat st;
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        lines.prepend('\n');
    qsizetype written = 0;
    // write() may take only part of the data, so the loop goes on from what was written. An
    // interrupted call is repeated; any other failure ends the loop and shows up as a short count.
    while (written < lines.size()) {
        const ssize_t put = ::write(fd, lines.constData() + written, size_t(lines.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += put;
    }
    // Closed even after a failed write, so the descriptor doesn't leak. Its result counts because
    // some file systems report a write error only here.
    const bool closed = ::close(fd) == 0;
    if (written != lines.size() || !closed)
        return QStringLiteral("Velto couldn't write %1.").arg(Paths::abbreviatedWithTilde(offer.knownHostsFile));
    return {};
}
