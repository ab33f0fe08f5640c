/*
 * Turns what a server prints about a folder into typed entries, and maps remote folders and names
 * to local cache paths. The listing script writes the folder and system name first, then one
 * record per entry; parseRemoteListing splits that output and hands each record to
 * parseRemoteEntry. Disk usage goes the same way: a script, one blocking ssh run, then a parser
 * over its output. Names and folders come from the server, so one name test guards both the
 * entries and the cache paths. The code keeps no state between calls beyond constant strings and a
 * constant date.
 */
#include "remote/RemoteListing.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "remote/RemoteShell.h"

#include <QDir>
#include <QHashFunctions>
#include <QSet>

#include <charconv>
#include <cmath>

namespace {

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

// An optional sign, then decimal digits only, within 64 bits.
std::optional<qint64> readInteger(QByteArrayView text)
{
    // from_chars accepts a leading minus but no plus, so a plus is stepped over by hand. Text left
    // over after the digits makes the whole field unreadable: "12k" gives none, not 12.
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<QDateTime> readSeconds(QByteArrayView text)
{
    // The fraction survives to the millisecond: "1700000000.25" becomes 1700000000250. from_chars
    // also reads "inf" and "nan", which have no date, hence the isfinite test.
    double seconds = 0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, seconds, std::chars_format::general);
    if (error != std::errc() || stop != end || begin == end || !std::isfinite(seconds))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace

QString RemoteEntry::kindName() const
{
    if (isDirectory)
        return QStringLiteral("Folder");
    if (isLink)
        return QStringLiteral("Alias");
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Both ends are excluded: ".bashrc" (dot at 0) and "notes." (dot last) are documents, while
    // "a.tar.gz" is a "GZ file".
    if (dot > 0 && dot < name.size() - 1)
        return name.mid(dot + 1).toUpper() + QStringLiteral(" file");
    return QStringLiteral("Document");
}

// Entries without a date share one fixed early date, so they compare equal to each other and come
// before entries dated later than it.
QDateTime RemoteEntry::modifiedSortDate() const
{
    static const QDateTime distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return modified.value_or(distantPast);
}

size_t qHash(const RemoteEntry &entry, size_t seed)
{
    // A missing date hashes as the smallest qint64, which keeps it apart from a real date of 1970
    // (0 milliseconds).
    return qHashMulti(seed, entry.name, entry.isDirectory, entry.isLink, entry.size,
                      entry.modified ? entry.modified->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
}

// In the BSD branch the three patterns cover hidden and plain names without "." and "..". A
// pattern that matches nothing stays as literal text, and the -e test drops it; the -L test keeps
// links whose target is gone. In the GNU branch the order of the tests matters: -xtype d must come
// before -type l, or links to folders would be listed as plain links.
const QString &remoteListingScript()
{
    // The branch follows the system's name (no probe run on Linux or macOS): BSD stat on macOS
    // and the BSDs, GNU find elsewhere, and the probe of the BSD stat only for a system it
    // doesn't know. The GNU branch asks find for the type of what a link points to (-xtype) to
    // keep links to folders with the folders, and names every other link "l", as the BSD
    // branch does. The tab between fields is a tab character of the script itself.
    static const QString script = QStringLiteral(
        "D=\"${1:-$HOME}\"; case \"$D\" in \"~\") D=\"$HOME\";; \"~/\"*) D=\"$HOME/${D#??}\";; esac\n"
        "cd -- \"$D\" 2>/dev/null || { printf \"Can't open %s\\n\" \"$D\" >&2; exit 3; }\n"
        "S=$(uname -s); printf '%s\\000%s\\000' \"$PWD\" \"$S\"\n"
        "case \"$S\" in Darwin|*BSD|DragonFly) B=1;; Linux) B=;; *) B=; stat -f %z . >/dev/null 2>&1 && B=1;; esac\n"
        "if [ -n \"$B\" ]; then\n"
        "  for f in .[!.]* ..?* *; do\n"
        "    [ -e \"$f\" ] || [ -L \"$f\" ] || continue\n"
        "    if [ -d \"$f\" ]; then t=d; elif [ -L \"$f\" ]; then t=l; else t=f; fi\n"
        "    printf '%s\\t' \"$t\"; stat -n -f '%z\t%m\t%N' -- \"$f\"; printf '\\000'\n"
        "  done\n"
        "else\n"
        "  find . -mindepth 1 -maxdepth 1 \\( -xtype d -printf 'd\t%s\t%T@\t%f\\000' \\) "
        "-o \\( -type l -printf 'l\t%s\t%T@\t%f\\000' \\) -o -printf 'f\t%s\t%T@\t%f\\000'\n"
        "fi");
    return script;
}

std::optional<RemoteEntry> parseRemoteEntry(QByteArrayView record)
{
    QByteArrayView fields[3];
    QByteArrayView rest = record;
    // Only three tabs are consumed, so the rest is the name even when it holds tabs: "f", "12",
    // "1700000000", then "a<tab>b" as one name.
    for (QByteArrayView &field : fields) {
        const qsizetype tab = rest.indexOf('\t');
        if (tab < 0)
            return std::nullopt;
        field = rest.first(tab);
        rest = rest.sliced(tab + 1);
    }
    RemoteEntry entry;
    entry.name = FileNames::fromKernel(rest);
    if (!isPlainName(entry.name))
        return std::nullopt;
    // An unknown type letter leaves both flags false, so the entry counts as a plain file. An
    // unreadable size or date does not drop the entry either.
    entry.isDirectory = fields[0] == "d";
    entry.isLink = fields[0] == "l";
    entry.size = readInteger(fields[1]).value_or(0);
    entry.modified = readSeconds(fields[2]);
    return entry;
}

std::optional<RemoteListing> parseRemoteListing(QByteArrayView output, bool complete, qsizetype maxEntries)
{
    const char separator = output.contains('\0') ? '\0' : '\n';
    if (!complete) {
        const qsizetype last = output.lastIndexOf(separator);
        // The last separator itself is kept, so the chop below removes just that one. With no
        // separator at all nothing remains, and the missing second record makes the result none.
        output = output.first(last < 0 ? 0 : last + 1);
    }
    // The separator ends each record: a final one opens no further record.
    if (output.endsWith(separator))
        output.chop(1);
    // Splits the next record off `output`; false when none is left.
    bool more = true;
    // The flag is needed because an empty `output` can still be one last, empty record. Without it
    // the final record would be returned again and again.
    auto next = [&output, &more, separator](QByteArrayView &record) {
        if (!more)
            return false;
        const qsizetype end = output.indexOf(separator);
        if (end < 0) {
            record = output;
            more = false;
        } else {
            record = output.first(end);
            output = output.sliced(end + 1);
        }
        return true;
    };
    QByteArrayView folder, system;
    if (!next(folder) || !next(system))
        return std::nullopt;
    RemoteListing listing;
    listing.folder = FileNames::fromKernel(folder);
    listing.system = QString::fromUtf8(system);
    QSet<QString> seen;
    QByteArrayView record;
    while (next(record)) {
        std::optional<RemoteEntry> entry = parseRemoteEntry(record);
        if (!entry || seen.contains(entry->name))
            continue;
        // Tested after the skips, so only a further valid, new name marks the listing as cut; a
        // folder with exactly `maxEntries` entries is not cut.
        if (listing.entries.size() >= maxEntries) {
            listing.cut = true;
            break;
        }
        seen.insert(entry->name);
        listing.entries.append(std::move(*entry));
    }
    return listing;
}

const QString &remoteDiskUsageScript()
{
    // After the shift "$@" holds the names alone, and "--" keeps a name such as "-h" from being
    // read as an option.
    static const QString script = QStringLiteral("cd -- \"$1\" || exit 3; shift; du -sk -- \"$@\" 2>/dev/null");
    return script;
}

qint64 parseDiskUsage(QByteArrayView output)
{
    qint64 kilobytes = 0;
    for (const QByteArray &line : output.toByteArray().split('\n')) {
        // Only the first field that isn't empty counts. "12<tab>docs" and "4<tab>a" on two lines
        // give 16 kilobytes, so 16384 bytes.
        for (const QByteArray &field : line.split('\t')) {
            if (field.isEmpty())
                continue;
            const QByteArray number = field.trimmed();
            if (const std::optional<qint64> value = readInteger(number))
                kilobytes += *value;
            break;
        }
    }
    return kilobytes * 1024;
}

qint64 remoteDiskUsage(const QString &target, const QString &folder, const QStringList &names)
{
    // du without operands would measure the folder itself, so an empty list must not reach the
    // server.
    if (names.isEmpty())
        return 0;
    const RemoteShell::Output output =
        RemoteShell::run(target, remoteDiskUsageScript(), QStringList{folder} + names, RemoteShell::defaultTimeLimit);
    return parseDiskUsage(output.out);
}

std::optional<QString> remoteCacheFolder(const QString &cacheRoot, const QString &target, const QString &folder)
{
    QString host = displayHost(target);
    // Makes the host a single path component, so it can't add folder levels of its own.
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (!isPlainName(host))
        return std::nullopt;
    const QString hostFolder = QDir::cleanPath(cacheRoot + QLatin1Char('/') + host);
    const QString path = QDir::cleanPath(hostFolder + QLatin1Char('/') + folder);
    // The folder comes from the server: "/../../x" must not climb out of the host's folder.
    if (path != hostFolder && !path.startsWith(hostFolder + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

std::optional<QString> remoteCacheFile(const QString &cacheRoot, const QString &target, const QString &folder,
                                       const QString &name)
{
    // The name is appended after the folder was checked, so it has to be a single component by
    // itself.
    if (!isPlainName(name))
        return std::nullopt;
    const std::optional<QString> folderPath = remoteCacheFolder(cacheRoot, target, folder);
    if (!folderPath)
        return std::nullopt;
    return *folderPath + QLatin1Char('/') + name;
}

QString remoteCacheRoot()
{
    return Paths::cacheFolder() + QStringLiteral("/Remote");
}
