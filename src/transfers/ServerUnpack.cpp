/*
 * Unpacks a tar stream from a descriptor into a folder, entry by entry, and refuses the stream
 * when an entry breaks the rules. unpack() first skips to the opening line when one is given, then
 * libarchive pulls blocks through readBlock() while an Unpacker places each entry its headers
 * announce. Source carries the state shared by the opening and the reads: bytes already taken from
 * the descriptor, the progress count and whether a cancel ended a read. Folders are reached one
 * component at a time from the root descriptor, without following links. An error ends the run but
 * removes nothing already placed.
 */
#include "transfers/ServerUnpack.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "transfers/TransferControl.h"

#include <QByteArrayList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace ServerUnpack {
namespace {

using ReadPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

constexpr qint64 maxEntries = 2'000'000;
constexpr size_t readBytes = 1 << 20;
// tar pads its end to a whole record (10 KiB by default); more than this after the end is
// not padding.
constexpr qint64 maxTrailingBytes = 1 << 20;

// The state behind readBlock(), which gets it as libarchive's client data. It has to outlive the
// open archive.
struct Source
{
    int fd = -1;
    // Caps the progress figure; it is not a limit on what may be read.
    qint64 expected = 0;
    TransferControl *control = nullptr;
    qint64 bytes = 0;
    // Tells a cancel from a real read error, since libarchive reports both to unpack() as a failed
    // call.
    bool cancelled = false;
    // Holds the block last handed to libarchive, which goes on using that memory until it asks for
    // the next one.
    std::vector<char> buffer;
    QByteArray pending; // read past the frame's opening line, handed out first
};

// Reads up to and past the line "\n" + `opening` + "\n"; what follows it goes into
// `pending`. False when the line did not come within `openingLimit` bytes or the stream ended.
bool skipOpening(Source &source, const QByteArray &opening)
{
    // The leading newline means the opening has to stand on a line of its own, with some output or
    // at least an empty line before it.
    const QByteArray line = '\n' + opening + '\n';
    QByteArray seen;
    char buffer[65536];
    for (;;) {
        if (source.control->waitWhilePaused()) {
            source.cancelled = true;
            return false;
        }
        const ssize_t got = ::read(source.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        // The line may be split between two reads, so the search goes back by one byte less than
        // its length. With a line of 10 bytes and 100 bytes seen, it starts at 91 and still finds
        // a match whose first 9 bytes came earlier.
        const qsizetype searchFrom = std::max<qsizetype>(seen.size() - line.size() + 1, 0);
        seen.append(buffer, got);
        const qsizetype at = seen.indexOf(line, searchFrom);
        if (at >= 0) {
            source.pending = seen.mid(at + line.size());
            return true;
        }
        // Tested after the search, so a line that ends within the chunk just read still counts
        // even when that chunk passes the limit.
        if (seen.size() > openingLimit + line.size())
            return false;
    }
}

// libarchive's read callback: returns the size of the block, 0 at the end of the stream or -1 on
// failure. A pause blocks here, which also holds back the unpacking that waits for the data.
la_ssize_t readBlock(struct archive *a, void *data, const void **block)
{
    auto *source = static_cast<Source *>(data);
    if (source->control->waitWhilePaused()) {
        source->cancelled = true;
        archive_set_error(a, ECANCELED, "stopped");
        return -1;
    }
    // When the opening line ended exactly at the end of a chunk, nothing is pending and the
    // descriptor is read instead; handing out an empty block would tell libarchive that the stream
    // is over.
    if (!source->pending.isEmpty()) {
        source->buffer.assign(source->pending.cbegin(), source->pending.cend());
        source->pending.clear();
        source->bytes += qint64(source->buffer.size());
        source->control->setCurrent(std::min(source->bytes, source->expected));
        *block = source->buffer.data();
        return la_ssize_t(source->buffer.size());
    }
    // Handing out the pending bytes set the buffer to their size, so it is brought back to the
    // full block size before reading.
    if (source->buffer.size() < readBytes)
        source->buffer.resize(readBytes);
    for (;;) {
        const ssize_t got = ::read(source->fd, source->buffer.data(), source->buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            archive_set_error(a, errno, "couldn't read the server's stream");
            return -1;
        }
        source->bytes += got;
        // Headers and padding count as bytes too, so the sum can pass the expected size: with 1000
        // expected and 10240 read, the control is told 1000.
        source->control->setCurrent(std::min(source->bytes, source->expected));
        *block = source->buffer.data();
        return got;
    }
}

QString quoted(const QByteArray &path)
{
    return QStringLiteral("\u201C") + FileNames::shown(FileNames::fromKernel(path)) + QStringLiteral("\u201D");
}

QString reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The components of a stored path, "." and empty ones dropped; none when it is absolute or
// climbs with "..".
std::optional<QByteArrayList> componentsOf(const QByteArray &path)
{
    // An empty list and no list differ: "./" gives an empty list, which place() passes over, while
    // "/a" or "a/../b" gives none and refuses the stream. "./a//b" becomes "a", "b".
    if (path.isEmpty() || path.startsWith('/'))
        return std::nullopt;
    QByteArrayList kept;
    for (const QByteArray &part : path.split('/')) {
        if (part == "..")
            return std::nullopt;
        if (!part.isEmpty() && part != ".")
            kept.append(part);
    }
    return kept;
}

// The folder of the first `count` components beneath `rootFd`, each opened by its bare name
// without following a link; with `make`, a missing one is made (0700). Closed with errno
// set when a step fails.
Descriptor openFolder(int rootFd, const QByteArrayList &parts, qsizetype count, bool make)
{
    // Works on a duplicate, because each step closes the folder before it and the caller's
    // descriptor has to stay open. With a count of 0 the duplicate of the root itself is returned.
    Descriptor current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (qsizetype i = 0; i < count && current.isOpen(); ++i) {
        const char *name = parts.at(i).constData();
        int fd = ::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && make) {
            // EEXIST is no failure here: something took the name meanwhile, and the second open
            // decides whether it is a real folder.
            if (::mkdirat(current.get(), name, 0700) != 0 && errno != EEXIST)
                return Descriptor();
            fd = ::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        current = Descriptor(fd);
    }
    return current;
}

QString folderFailure(int code, const QByteArray &path)
{
    // These codes come from opening a link or a file as a folder without following it; place()
    // also passes ELOOP itself for a path beneath a left-out link.
    if (code == ELOOP || code == ENOTDIR)
        return QStringLiteral("the server sent an item that would be written through a link or a file (%1)").arg(quoted(path));
    return QStringLiteral("couldn't make the folder of %1: %2").arg(quoted(path), reason(code));
}

// Goes on after a short write: of 10 bytes for offset 100, if 4 are taken, the other 6 go to
// offset 104.
bool writeAllAt(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= size_t(done);
        offset += done;
    }
    return true;
}

// Places the entries of one stream. Its counts and its set of left-out links build up from entry
// to entry, so one object has to serve the whole stream. file() reads its data from the same
// reader, which must still stand on the entry being placed.
class Unpacker
{
public:
    Unpacker(struct archive *reader, int folderFd, const Rules &rules, TransferControl &control)
        : m_reader(reader)
        , m_folderFd(folderFd)
        , m_rules(rules)
        , m_control(control)
    {
        // Free space is measured once, before anything is written, so file() can compare it with
        // the running total of declared sizes rather than with one file.
        struct statvfs space;
        if (::fstatvfs(folderFd, &space) == 0)
            m_freeBytes = qint64(space.f_bavail) * qint64(space.f_frsize);
    }

    // One entry: none, or why the stream is refused.
    std::optional<QString> place(struct archive_entry *entry, Result &result)
    {
        // Counts entries before any are passed over, so names nobody asked for use up the limit
        // too.
        if (++m_entries > maxEntries)
            return QStringLiteral("the server sent more than %L1 items").arg(maxEntries);
        const char *raw = archive_entry_pathname(entry);
        if (!raw)
            raw = archive_entry_pathname_utf8(entry);
        const QByteArray path = raw ? QByteArray(raw) : QByteArray();
        const std::optional<QByteArrayList> parts = componentsOf(path);
        if (!parts)
            return QStringLiteral("the server sent an item outside the folder (%1)").arg(quoted(path));
        // "./" itself, and whatever the stream holds beside the names asked for.
        if (parts->isEmpty() || !m_rules.names.contains(parts->constFirst()))
            return std::nullopt;
        // Nothing goes where a link was left out: the stream meant to write through it.
        for (qsizetype depth = 1; depth < parts->size(); ++depth) {
            // Tries each folder above the entry, not the entry itself. After the link "a/b" was
            // left out, "a/b/c" is tried as "a" and then "a/b", which matches and refuses the
            // stream; a second entry "a/b" is not refused here.
            if (m_linksLeftOut.contains(parts->mid(0, depth).join('/')))
                return folderFailure(ELOOP, path);
        }
        // Asked before the file type, because a hard link names an earlier item and would
        // otherwise be handled as whatever type its entry carries.
        if (const char *hardlink = archive_entry_hardlink(entry))
            return link(*parts, path, QByteArray(hardlink), result);
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            return folder(*parts, path, archive_entry_perm(entry));
        case AE_IFREG:
            return file(entry, *parts, path);
        case AE_IFLNK:
            // Just a link that is itself one of the asked names is made, with its target text as
            // sent. A later entry beneath it still fails, since openFolder() does not follow
            // links.
            if (m_rules.keepAskedLinks && parts->size() == 1) {
                const char *target = archive_entry_symlink(entry);
                if (target && ::symlinkat(target, m_folderFd, parts->constFirst().constData()) == 0)
                    return std::nullopt;
                return QStringLiteral("couldn't make the link %1: %2").arg(quoted(path), reason(target ? errno : EINVAL));
            }
            ++result.linksLeftOut;
            // Stored from the cleaned components, so "./a/b" and "a/b" are the same path in the
            // check above.
            m_linksLeftOut.insert(parts->join('/'));
            return std::nullopt;
        default:
            ++result.specialsLeftOut;
            return std::nullopt;
        }
    }

private:
    std::optional<QString> folder(const QByteArrayList &parts, const QByteArray &path, mode_t perm)
    {
        const Descriptor parent = openFolder(m_folderFd, parts, parts.size() - 1, true);
        if (!parent.isOpen())
            return folderFailure(errno, path);
        const char *leaf = parts.constLast().constData();
        // The owner's bits are added so that later entries can be written inside a folder that is
        // read-only on the server: 0555 becomes 0755, before the umask. A folder already there
        // keeps its mode.
        if (::mkdirat(parent.get(), leaf, (perm & 0777) | 0700) != 0 && errno != EEXIST)
            return folderFailure(errno, path);
        // What stood there already must be a folder, not a link to one.
        const Descriptor made(::openat(parent.get(), leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.isOpen())
            return folderFailure(errno, path);
        return std::nullopt;
    }

    std::optional<QString> file(struct archive_entry *entry, const QByteArrayList &parts, const QByteArray &path)
    {
        const qint64 size = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : 0;
        // Sizes add up over the stream before the file is created. With a limit of 100, files of
        // 60 and 50 bytes reach 110, so the second is refused and the first stays on disk. A
        // negative size counts as 0.
        m_declared += std::max<qint64>(size, 0);
        if (m_rules.maxBytes && m_declared > *m_rules.maxBytes)
            return QStringLiteral("the server sent far more than the listed size");
        if (m_declared > m_freeBytes)
            return QStringLiteral("it is larger than the free space on this disk");
        const Descriptor parent = openFolder(m_folderFd, parts, parts.size() - 1, true);
        if (!parent.isOpen())
            return folderFailure(errno, path);
        const char *leaf = parts.constLast().constData();
        const mode_t mode = archive_entry_perm(entry) & 0777;
        // O_EXCL makes the open fail on any existing name, links included, so data goes to a file
        // created by this call.
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        Descriptor out(::openat(parent.get(), leaf, flags, mode));
        if (!out.isOpen() && errno == EEXIST) {
            // A later entry of the same name replaces a file, as tar does; nothing else.
            struct stat there;
            // The old file is unlinked rather than truncated, so another hard link to it, perhaps
            // made by link(), keeps its content.
            if (::fstatat(parent.get(), leaf, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode)
                && ::unlinkat(parent.get(), leaf, 0) == 0)
                out = Descriptor(::openat(parent.get(), leaf, flags, mode));
            else
                errno = EEXIST;
        }
        if (!out.isOpen())
            return QStringLiteral("couldn't write %1: %2").arg(quoted(path), reason(errno));
        const void *block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(m_reader, &block, &length, &offset)) == ARCHIVE_OK) {
            // The text returned here is not shown as an error: unpack() looks at the cancel first
            // and reports a stop.
            if (m_control.isCancelled())
                return QStringLiteral("stopped");
            // Blocks stay within the declared size; a sparse hole is left as a hole.
            if (offset < 0 || offset + qint64(length) > std::max<qint64>(size, 0))
                return QStringLiteral("the server sent a damaged item (%1)").arg(quoted(path));
            if (!writeAllAt(out.get(), static_cast<const char *>(block), length, off_t(offset)))
                return QStringLiteral("couldn't write %1: %2").arg(quoted(path), reason(errno));
        }
        if (read < ARCHIVE_WARN)
            return QStringLiteral("the stream broke off (%1)").arg(QString::fromUtf8(archive_error_string(m_reader)));
        // Sets the declared length when the data ends before it. A file of 1 MiB with just its
        // first 4096 bytes sent gets its full size, the rest being a hole.
        if (::ftruncate(out.get(), off_t(std::max<qint64>(size, 0))) != 0)
            return QStringLiteral("couldn't write %1: %2").arg(quoted(path), reason(errno));
        // Done after the last write and the truncation, which would set the time anew. The access
        // time is left as it is, and a failure to set the time does not fail the entry.
        if (archive_entry_mtime_is_set(entry)) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = archive_entry_mtime(entry);
            times[1].tv_nsec = archive_entry_mtime_nsec(entry);
            ::futimens(out.get(), times);
        }
        // Closed by hand, because some file systems report a failed write no earlier than at
        // close, and a destructor could not pass that on.
        if (!out.close())
            return QStringLiteral("couldn't write %1: %2").arg(quoted(path), reason(errno));
        return std::nullopt;
    }

    // A hard link: only to a regular file already placed under the asked names.
    std::optional<QString> link(const QByteArrayList &parts, const QByteArray &path, const QByteArray &target,
                                Result &result)
    {
        // The target is a path from the root of the archive, not from the link's own folder: "d/x"
        // linking to "d/y" looks for "y" in the folder "d" beneath the root.
        const std::optional<QByteArrayList> to = componentsOf(target);
        if (!to)
            return QStringLiteral("the server sent a link outside the folder (%1)").arg(quoted(path));
        if (to->isEmpty() || !m_rules.names.contains(to->constFirst())) {
            ++result.linksLeftOut;
            return std::nullopt;
        }
        // Opened without making folders: a target whose folder is missing was not placed, so the
        // link is counted as left out and leaves no empty folders behind.
        const Descriptor from = openFolder(m_folderFd, *to, to->size() - 1, false);
        struct stat there;
        if (!from.isOpen() || ::fstatat(from.get(), to->constLast().constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(there.st_mode)) {
            ++result.linksLeftOut;
            return std::nullopt;
        }
        const Descriptor parent = openFolder(m_folderFd, parts, parts.size() - 1, true);
        if (!parent.isOpen())
            return folderFailure(errno, path);
        if (::linkat(from.get(), to->constLast().constData(), parent.get(), parts.constLast().constData(), 0) != 0)
            return QStringLiteral("couldn't write %1: %2").arg(quoted(path), reason(errno));
        return std::nullopt;
    }

    struct archive *m_reader;
    int m_folderFd;
    const Rules &m_rules;
    TransferControl &m_control;
    qint64 m_freeBytes = std::numeric_limits<qint64>::max(); // unknown: no bound
    qint64 m_entries = 0;
    qint64 m_declared = 0;
    QSet<QByteArray> m_linksLeftOut; // their paths, components joined by "/"
};

} // namespace

Result unpack(int inputFd, int folderFd, const Rules &rules, TransferControl &control)
{
    Result result;
    Source source;
    source.fd = inputFd;
    source.expected = rules.expectedBytes;
    source.control = &control;
    ReadPtr reader(archive_read_new(), archive_read_free);
    // Plain tar only: nothing the server sends is decompressed.
    archive_read_support_format_tar(reader.get());
    // Lets a stream without a single byte open as an archive with no entries, instead of failing
    // as an unknown format.
    archive_read_support_format_empty(reader.get());
    const auto stopped = [&] {
        result.cancelled = true;
        result.error = QStringLiteral("stopped");
        return result;
    };
    if (!rules.opening.isEmpty() && !skipOpening(source, rules.opening)) {
        if (source.cancelled || control.isCancelled())
            return stopped();
        result.openingMissing = true;
        result.error = QStringLiteral("the server's login files kept Velto's command from running.");
        return result;
    }
    // Opening already reads through readBlock() to recognise the format, so a cancel can show up
    // here as a failed open and is looked for first.
    if (archive_read_open(reader.get(), &source, nullptr, readBlock, nullptr) != ARCHIVE_OK) {
        if (source.cancelled || control.isCancelled())
            return stopped();
        result.error = QStringLiteral("the server's stream isn't an archive (%1)")
                           .arg(QString::fromUtf8(archive_error_string(reader.get())));
        return result;
    }
    Unpacker unpacker(reader.get(), folderFd, rules, control);
    struct archive_entry *entry = nullptr;
    for (;;) {
        if (control.isCancelled())
            return stopped();
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // A header that came with a mere warning is still placed; the codes below ARCHIVE_WARN end
        // the run.
        if (next < ARCHIVE_WARN) {
            if (source.cancelled || control.isCancelled())
                return stopped();
            const char *text = archive_error_string(reader.get());
            result.error = QStringLiteral("the stream broke off (%1)").arg(QString::fromUtf8(text ? text : "damaged"));
            return result;
        }
        // A cancel during the entry's data also comes back as a refusal, so it is ruled out before
        // the text is taken as the error.
        if (std::optional<QString> refused = unpacker.place(entry, result)) {
            if (source.cancelled || control.isCancelled())
                return stopped();
            result.error = refused;
            return result;
        }
    }
    // What follows the archive's end is padding: read and dropped, within a bound.
    qint64 trailing = 0;
    char dropped[65536];
    // Reading on to the end lets the sender finish instead of blocking on a full pipe. Bytes
    // libarchive had already read ahead are not part of this count.
    for (;;) {
        const ssize_t got = ::read(inputFd, dropped, sizeof dropped);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        trailing += got;
        if (trailing > maxTrailingBytes) {
            result.error = QStringLiteral("the server kept sending after the archive's end");
            break;
        }
    }
    return result;
}

// One link and two special items give "1 link and 2 FIFOs or devices left out"; with nothing left
// out the text is empty.
QString leftOutNote(const Result &result)
{
    QStringList parts;
    if (result.linksLeftOut > 0)
        parts.append(result.linksLeftOut == 1 ? QStringLiteral("1 link")
                                              : QString::number(result.linksLeftOut) + QStringLiteral(" links"));
    if (result.specialsLeftOut > 0)
        parts.append(result.specialsLeftOut == 1 ? QStringLiteral("1 FIFO or device")
                                                 : QString::number(result.specialsLeftOut)
                                                       + QStringLiteral(" FIFOs or devices"));
    if (parts.isEmpty())
        return {};
    return parts.join(QStringLiteral(" and ")) + QStringLiteral(" left out");
}

} // namespace ServerUnpack
