/*
 * Collects the literal host names from an ssh client configuration. hosts() reads the file under a
 * size limit and hands its bytes to parseHosts(), which picks out the Host lines, cuts off
 * comments, splits the rest into words and keeps each literal name once. A file that can't be
 * opened, isn't regular or is too large gives an empty list.
 */
#include "platform/SshConfig.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SshConfig {
namespace {

constexpr qint64 maxConfigBytes = 1024 * 1024;

// Splits the arguments of a line as ssh does: blanks separate, double quotes group.
QStringList splitArguments(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from whether `word` is empty, so that a pair of quotes with nothing between them
    // still counts as a word.
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

bool isLiteralHost(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('!') || c.isSpace() || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

QStringList parseHosts(const QByteArray &text)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const QByteArray &raw : text.split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The keyword ends at the first blank or "=".
        qsizetype end = 0;
        // Comparing the whole keyword keeps "HostName" from passing as "Host"; "Host nas" and
        // "Host=nas" both stop after four characters.
        while (end < line.size() && !line.at(end).isSpace() && line.at(end) != QLatin1Char('='))
            ++end;
        if (line.left(end).compare(QLatin1String("Host"), Qt::CaseInsensitive) != 0)
            continue;
        QString rest = line.mid(end).trimmed();
        if (rest.startsWith(QLatin1Char('=')))
            rest = rest.mid(1).trimmed();
        const qsizetype comment = rest.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            rest.truncate(comment);
        // From nas *.lan "my box" only nas is kept: the second is a pattern, and the third, one
        // word thanks to its quotes, holds a blank.
        for (const QString &name : splitArguments(rest)) {
            if (isLiteralHost(name) && !seen.contains(name)) {
                seen.insert(name);
                hosts.append(name);
            }
        }
    }
    return hosts;
}

QStringList hosts(const QString &path)
{
    const QString file = path.isEmpty() ? Paths::homeFolder() + QStringLiteral("/.ssh/config") : path;
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer. The checks then use the open
    // descriptor, so the file that was checked is the file that is read.
    const Descriptor fd(::open(FileNames::toKernel(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxConfigBytes)
        return {};
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
        // Counted again while reading, because the file can grow after fstat.
        if (text.size() > maxConfigBytes)
            return {};
    }
    return parseHosts(text);
}

} // namespace SshConfig
