/*
 * Lists the host names in an ssh configuration, following its Include lines, and caches the result
 * per file. sshConfigHosts returns the cached list while the stamps of the paths behind it still
 * match. Otherwise a Reading walks the files, its read and include calling each other with a
 * growing depth, recording stamps and gathering names in the order they first appear.
 * parseSSHConfigHosts applies the same line rules to text handed to it, without following
 * includes.
 */
#include "remote/SshConfigHosts.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A larger file is skipped whole, not cut off at the limit.
constexpr qint64 maxConfigBytes = 1024 * 1024;
// Also what stops a file that includes itself. The first file has depth 0; a file at depth 16 is
// still read, but its Include lines are passed over.
constexpr int maxIncludeDepth = 16;

// Splits the arguments of a line as ssh does: blanks separate, double quotes group.
QStringList splitArguments(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from whether `word` is empty, so that a pair of quotes with nothing between them
    // still counts as an argument. The text `web "my host"` gives “web” and “my host”; an unclosed
    // quote runs to the end of the line.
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

// Patterns and negations name no single host to connect to: of `Host web *.lan !db` only “web” is
// kept. A leading dash is refused because a program could take the name for an option.
bool isLiteralHost(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('!')))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('*') || c == QLatin1Char('?') || c.isSpace() || c.unicode() < 0x20;
    });
}

// One line as (keyword lower-cased, arguments); the keyword ends at a blank or "=".
std::pair<QString, QStringList> splitLine(const QByteArray &raw)
{
    const QString line = QString::fromUtf8(raw).trimmed();
    // Blank and comment lines give an empty keyword, which matches neither “host” nor “include”.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return {};
    qsizetype end = 0;
    // “Host web”, “Host=web” and “Host = web” all come out as “host” with the argument “web”.
    while (end < line.size() && !line.at(end).isSpace() && line.at(end) != QLatin1Char('='))
        ++end;
    QString rest = line.mid(end).trimmed();
    if (rest.startsWith(QLatin1Char('=')))
        rest = rest.mid(1).trimmed();
    const qsizetype comment = rest.indexOf(QLatin1Char('#'));
    if (comment >= 0)
        rest.truncate(comment);
    return {line.left(end).toLower(), splitArguments(rest)};
}

// What a file looked like when it was read: a changed stamp means reading again.
struct Stamp
{
    QByteArray path;
    qint64 modifiedNs = -1; // -1: nothing there
    qint64 size = -1;

    friend bool operator==(const Stamp &, const Stamp &) = default;
};

Stamp stampOf(const QByteArray &path)
{
    struct stat st;
    // A missing path gets a stamp too, so that its later appearance shows up as a change.
    if (::stat(path.constData(), &st) != 0)
        return {path, -1, -1};
    return {path, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

// The file's bytes when it is a regular file of at most 1 MB; links followed, as ssh does.
std::optional<QByteArray> readConfigFile(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the check below then turns
    // away. That check uses the descriptor, so it concerns the very file that is read.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxConfigBytes)
        return std::nullopt;
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(buffer, n);
        // Checked again while reading, because the file can grow after its size was taken.
        if (text.size() > maxConfigBytes)
            return std::nullopt;
    }
    return text;
}

struct Reading
{
    QString sshFolder; // where relative includes lie
    QStringList hosts;
    // The names in `hosts` again, for quick lookup; the list alone keeps their order.
    QSet<QString> seen;
    QList<Stamp> stamps;

    void read(const QByteArray &path, int depth);
    void include(const QString &pattern, int depth);
};

void Reading::read(const QByteArray &path, int depth)
{
    // Taken before the file is read: a change in between leaves an outdated stamp, and the next
    // call reads again. The other way round, old hosts could be cached under a new stamp. Files
    // that can't be read are stamped as well.
    stamps.append(stampOf(path));
    const std::optional<QByteArray> text = readConfigFile(path);
    if (!text)
        return;
    for (const QByteArray &raw : text->split('\n')) {
        const auto [keyword, arguments] = splitLine(raw);
        if (keyword == u"host") {
            for (const QString &name : arguments) {
                if (isLiteralHost(name) && !seen.contains(name)) {
                    seen.insert(name);
                    hosts.append(name);
                }
            }
        } else if (keyword == u"include" && depth < maxIncludeDepth) {
            for (const QString &pattern : arguments)
                include(pattern, depth + 1);
        }
    }
}

void Reading::include(const QString &pattern, int depth)
{
    QString expanded = Paths::expandingTilde(pattern);
    if (!expanded.startsWith(QLatin1Char('/')))
        expanded = sshFolder + QLatin1Char('/') + expanded;
    const QByteArray native = FileNames::toKernel(expanded);
    // A new file in an included folder changes the folder: the pattern is looked at again.
    stamps.append(stampOf(FileNames::toKernel(QFileInfo(expanded).path())));
    glob_t found{};
    if (::glob(native.constData(), GLOB_NOSORT | GLOB_ERR, nullptr, &found) == 0) {
        QList<QByteArray> paths;
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths.append(QByteArray(found.gl_pathv[i]));
        // glob was told not to sort; sorting by bytes gives the same order in every locale. The
        // order matters, as it decides where a host first appears in the list.
        std::sort(paths.begin(), paths.end());
        for (const QByteArray &path : std::as_const(paths))
            read(path, depth);
    }
    ::globfree(&found);
}

} // namespace

QStringList parseSSHConfigHosts(const QByteArray &text)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const QByteArray &raw : text.split('\n')) {
        const auto [keyword, arguments] = splitLine(raw);
        if (keyword != u"host")
            continue;
        for (const QString &name : arguments) {
            // The first mention fixes a name's place: `Host a b` followed by `Host b c` gives a,
            // b, c.
            if (isLiteralHost(name) && !seen.contains(name)) {
                seen.insert(name);
                hosts.append(name);
            }
        }
    }
    return hosts;
}

QStringList sshConfigHosts(const QString &path)
{
    const QString file = path.isEmpty() ? Paths::homeFolder() + QStringLiteral("/.ssh/config") : path;
    struct Cached
    {
        QList<Stamp> stamps;
        QStringList hosts;
    };
    static QMutex lock;
    static QHash<QString, Cached> cache;

    // Held through the check and the reading, so the cache shared by all callers stays consistent;
    // a second thread waits and then finds the fresh entry.
    const QMutexLocker locker(&lock);
    if (const auto it = cache.constFind(file); it != cache.cend()) {
        // A hit costs one stat for each recorded file or folder and opens none of them.
        const bool unchanged = std::all_of(it->stamps.cbegin(), it->stamps.cend(),
                                           [](const Stamp &stamp) { return stampOf(stamp.path) == stamp; });
        if (unchanged)
            return it->hosts;
    }
    Reading reading;
    reading.sshFolder = Paths::homeFolder() + QStringLiteral("/.ssh");
    reading.read(FileNames::toKernel(file), 0);
    // Replaces an outdated entry for the same file, stamps and hosts together.
    cache.insert(file, {reading.stamps, reading.hosts});
    return reading.hosts;
}
