/*
 * Unpacks archives and single compressed files through libarchive, holding entries against path,
 * link, type and size rules before writing them. The extract loop reads a header, has judgeEntry
 * and the Budget pass it, moves its path under the folder's real path, then copies its data blocks
 * to a disk writer. decompress shares the reader setup and the Budget but streams one raw payload
 * into a file descriptor. Both return nothing on success and stop at the first failure, leaving
 * what was already written for the caller to clear.
 */
#include "convert/ArchiveReader.h"

#include "core/CancellationFlag.h"
#include "platform/FileNames.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ArchiveReader {
namespace {

using ReadPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using WritePtr = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

FileOpError sentence(const QString &text)
{
    return FileOpError{text};
}

// Carries refusedCode, so a caller can tell a verdict on the contents from a plain failure made by
// sentence(), which leaves the code at its default.
FileOpError refusal(const QString &text)
{
    return FileOpError{text, refusedCode};
}

QString shownPath(const char *path)
{
    return QStringLiteral("\u201C") + FileNames::shown(FileNames::fromKernel(QByteArrayView(path))) + QStringLiteral("\u201D");
}

// libarchive may have no text for an error, hence the fallback. The text belongs to `a`, so it is
// copied into the QString while `a` still exists.
QString libraryError(struct archive *a, const char *fallback)
{
    const char *text = archive_error_string(a);
    return QString::fromUtf8(text ? text : fallback);
}

// Whether a stored path stays inside the folder: relative, no ".." component.
bool staysInside(const QByteArray &path)
{
    // An empty path is refused too, which also covers an entry with no path at all (see
    // judgeEntry).
    if (path.isEmpty() || path.startsWith('/'))
        return false;
    for (const QByteArray &part : path.split('/')) {
        // Any ".." component refuses the path, even in "a/../b", which would end up inside. A name
        // like "..a" is fine, since whole components are compared.
        if (part == "..")
            return false;
    }
    return true;
}

// "a/./b//c/" as "a/b/c", for comparing entries.
QByteArray normalized(const QByteArray &path)
{
    QByteArrayList kept;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            kept.append(part);
    }
    return kept.join('/');
}

// Counts what is written and stops at the limits.
class Budget
{
public:
    Budget(const QString &archive, const QString &folder, const Limits &limits)
        : m_limits(limits)
    {
        struct stat info;
        // If the size can't be read it stays 0, and check() then counts the archive as one byte.
        m_archiveBytes = ::stat(FileNames::toKernel(archive).constData(), &info) == 0 ? qint64(info.st_size) : 0;
        struct statvfs space;
        // Measured once, before anything is written, so the running total is compared with the
        // space at the start. If statvfs fails, m_freeBytes stays empty and that limit is not
        // applied.
        if (limits.withinFreeSpace && ::statvfs(FileNames::toKernel(folder).constData(), &space) == 0)
            m_freeBytes = qint64(space.f_bavail) * qint64(space.f_frsize);
    }

    std::optional<FileOpError> addEntry()
    {
        if (++m_entries > m_limits.maxEntries)
            return tooBig();
        return std::nullopt;
    }

    // Before an entry is written: its declared size counts at once, so a sparse file of
    // terabytes with a few bytes of data is refused too.
    std::optional<FileOpError> addDeclared(qint64 bytes)
    {
        // Only looks ahead: m_bytes is left alone, because addBytes counts the same data when its
        // blocks arrive. Adding it here as well would count each file twice.
        return check(m_bytes + bytes);
    }

    std::optional<FileOpError> addBytes(qint64 bytes)
    {
        m_bytes += bytes;
        return check(m_bytes);
    }

private:
    std::optional<FileOpError> check(qint64 total) const
    {
        if (m_freeBytes && total > *m_freeBytes)
            return refusal(QStringLiteral("it expands to more than the free space on the disk"));
        // Both conditions must hold. With the default limits, a 1 MiB archive may grow to 1 GiB
        // (the floor) although 200 times its size is only 200 MiB, while a 10 MiB archive may
        // reach 2000 MiB. The qMax keeps the product above zero for an archive of size 0.
        if (total > m_limits.ratioFloor && double(total) > m_limits.maxRatio * double(qMax<qint64>(m_archiveBytes, 1)))
            return tooBig();
        return std::nullopt;
    }

    FileOpError tooBig() const
    {
        return refusal(QStringLiteral("it expands far beyond its own size (it may be an archive bomb)"));
    }

    Limits m_limits;
    qint64 m_archiveBytes = 0;
    std::optional<qint64> m_freeBytes;
    qint64 m_entries = 0;
    qint64 m_bytes = 0;
};

// Returns a refusal or nothing, and writes nothing itself. `links` holds the normalized paths of
// the symbolic links seen so far, so entries must be judged in archive order.
std::optional<FileOpError> judgeEntry(struct archive_entry *entry, const QSet<QByteArray> &links)
{
    const char *rawPath = archive_entry_pathname(entry);
    // A missing path becomes an empty one, which staysInside refuses, so extract can use the path
    // afterwards without a null check.
    const QByteArray path = rawPath ? QByteArray(rawPath) : QByteArray();
    if (!staysInside(path))
        return refusal(QStringLiteral("it holds an entry that points outside its folder (%1)").arg(shownPath(path.constData())));
    if (const char *hardlink = archive_entry_hardlink(entry); hardlink && !staysInside(hardlink))
        return refusal(QStringLiteral("it holds a link that points outside its folder (%1)").arg(shownPath(path.constData())));
    // Nothing may be written through a link made by an earlier entry.
    const QByteArray clean = normalized(path);
    // Checks each parent of the entry but not the entry itself: for "a/b/c" it looks up "a", then
    // "a/b". Both sides are normalized, so "a/./b" can't slip past a link stored as "a".
    for (qsizetype slash = clean.indexOf('/'); slash >= 0; slash = clean.indexOf('/', slash + 1)) {
        if (links.contains(clean.left(slash)))
            return refusal(QStringLiteral("it holds an entry that would be written through a link (%1)")
                                .arg(shownPath(path.constData())));
    }
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
    case AE_IFLNK:
        break;
    default:
        // A hard link entry need not state a file type of its own, so it is let through here; its
        // target was checked above.
        if (!archive_entry_hardlink(entry))
            return refusal(QStringLiteral("it holds a device, FIFO or socket (%1)").arg(shownPath(path.constData())));
    }
    // Applies to every entry type, so a folder with the set-group-ID bit refuses the archive as
    // well.
    if (archive_entry_mode(entry) & (S_ISUID | S_ISGID))
        return refusal(QStringLiteral("it holds a program that would run with other rights (%1)").arg(shownPath(path.constData())));
    return std::nullopt;
}

// With `raw`, the filters are still undone but the payload is handed over as a single entry,
// whatever it contains. Returns null and fills `error` when opening fails; otherwise `error` is
// untouched.
ReadPtr openReader(const QString &archive, bool raw, QString *error)
{
    ReadPtr reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(reader.get());
    if (raw) {
        archive_read_support_format_raw(reader.get());
    } else {
        archive_read_support_format_all(reader.get());
    }
    if (archive_read_open_filename(reader.get(), FileNames::toKernel(archive).constData(), 1 << 16) != ARCHIVE_OK) {
        *error = libraryError(reader.get(), "unknown format");
        // The deleter is a function pointer, so it must be given even for a null result;
        // unique_ptr does not call it then.
        return ReadPtr(nullptr, archive_read_free);
    }
    return reader;
}

// Whether the payload (decompressed) is zero bytes only, as an empty tar is: read to its
// end or its first other byte. A payload past the size limits counts as not blank.
bool payloadIsBlank(const QString &archive, const Limits &limits, const CancellationFlag *cancel)
{
    QString openError;
    ReadPtr reader = openReader(archive, true, &openError);
    struct archive_entry *entry = nullptr;
    if (!reader || archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
        return false;
    // Nothing is written during the scan, so free space doesn't matter, and the Budget can take an
    // empty folder path.
    Limits scanLimits = limits;
    scanLimits.withinFreeSpace = false;
    Budget budget(archive, QString(), scanLimits);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        // Gives the same answer as "not blank", so extract asks `cancel` again before it trusts a
        // false result.
        if (cancel && cancel->isCancelled())
            return false;
        const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), size_t(buffer.size()));
        if (n == 0)
            return true;
        if (n < 0 || budget.addBytes(n))
            return false;
        for (la_ssize_t i = 0; i < n; ++i) {
            if (buffer.at(i) != 0)
                return false;
        }
    }
}

} // namespace

mode_t creationMask()
{
    // /proc says it without the umask() round trip, which would briefly change it for
    // every thread.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask:\t0022" leaves "0022" after the trim, which is 022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    // Reached when /proc gave no usable line. umask() can only be read by setting it, so the old
    // value is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::optional<FileOpError> extract(const QString &archive, const QString &folder, const Limits &limits,
                                   const CancellationFlag *cancel)
{
    // The folder's real path: the writer refuses links on the way, so none may be in the prefix.
    char resolved[PATH_MAX];
    if (!::realpath(FileNames::toKernel(folder).constData(), resolved))
        return sentence(QStringLiteral("couldn't open the folder to unpack into"));
    const QByteArray prefix = QByteArray(resolved) + '/';

    QString openError;
    ReadPtr reader = openReader(archive, false, &openError);
    if (!reader)
        return sentence(openError);
    WritePtr writer(archive_write_disk_new(), archive_write_free);
    // ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS is absent because the loop gives the writer absolute
    // paths under `prefix`, which that flag would refuse. The staysInside check on the stored path
    // takes its place.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_write_disk_set_standard_lookup(writer.get());

    Budget budget(archive, folder, limits);
    const mode_t mask = creationMask();
    QSet<QByteArray> links;
    qint64 entries = 0;
    struct archive_entry *entry = nullptr;
    for (;;) {
        if (cancel && cancel->isCancelled())
            return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // libarchive's codes fall with severity (OK 0, WARN -20, FAILED -25, FATAL -30), so "below
        // ARCHIVE_WARN" lets warnings pass and stops on real failures, here and in the checks that
        // follow.
        if (next < ARCHIVE_WARN)
            return sentence(libraryError(reader.get(), "the archive is damaged"));
        ++entries;
        // Must come before the path is rewritten below: once the prefix is in front, the path
        // would be absolute and every entry would be refused.
        if (std::optional<FileOpError> refused = judgeEntry(entry, links))
            return refused;
        if (std::optional<FileOpError> over = budget.addEntry())
            return over;
        if (archive_entry_size_is_set(entry)) {
            if (std::optional<FileOpError> over = budget.addDeclared(archive_entry_size(entry)))
                return over;
        }
        const QByteArray path = normalized(archive_entry_pathname(entry));
        // Recorded after the entry itself was judged, so the link counts only against later
        // entries.
        if (archive_entry_filetype(entry) == AE_IFLNK)
            links.insert(path);
        if (path.isEmpty()) // "./" itself
            continue;
        const QByteArray target = prefix + path;
        archive_entry_copy_pathname(entry, target.constData());
        if (const char *hardlink = archive_entry_hardlink(entry))
            {
            // A hard link names another entry of the archive, so its target needs the same prefix;
            // left relative, it would be looked up from the process's working directory. The new
            // string is built first because `hardlink` points into the entry that is about to
            // change.
            const QByteArray linkTarget = prefix + normalized(hardlink);
            archive_entry_copy_hardlink(entry, linkTarget.constData());
        }
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        // ARCHIVE_EXTRACT_PERM makes the writer apply the mode without the umask, so the mask is
        // taken off here: 0777 with a mask of 022 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~mask);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return sentence(libraryError(writer.get(), "couldn't write an entry"));
        if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry)) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read;
            // Blocks come with their offsets, so the holes of a sparse file are skipped rather
            // than written. addBytes therefore counts stored data only, which is why the declared
            // size was checked before.
            while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (cancel && cancel->isCancelled())
                    return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
                if (std::optional<FileOpError> over = budget.addBytes(qint64(size)))
                    return over;
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return sentence(libraryError(writer.get(), "couldn't write a file"));
            }
            // The usual end is ARCHIVE_EOF, which is above ARCHIVE_WARN and so passes.
            if (read < ARCHIVE_WARN)
                return sentence(libraryError(reader.get(), "the archive is damaged"));
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return sentence(libraryError(writer.get(), "couldn't finish a file"));
    }
    // The writer sets the final times and modes of folders only on closing, so a failure can still
    // appear here.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return sentence(libraryError(writer.get(), "couldn't finish unpacking"));
    if (entries == 0) {
        // The tar reader takes a leading zero block for the end of an empty archive, so a
        // compressed disk image would unpack as nothing: only zeros throughout are an empty tar.
        const int format = archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK;
        // The scan opens the archive anew, since `reader` has already reached its end. Other
        // formats without entries, such as an empty zip, go straight to emptyCode.
        if ((format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_EMPTY) && !payloadIsBlank(archive, limits, cancel)) {
            if (cancel && cancel->isCancelled())
                return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
            return FileOpError{QStringLiteral("it is not an archive"), notArchiveCode};
        }
        return FileOpError{QStringLiteral("the archive is empty"), emptyCode};
    }
    return std::nullopt;
}

std::optional<FileOpError> decompress(const QString &compressed, const QString &output, const Limits &limits,
                                      const CancellationFlag *cancel)
{
    QString openError;
    ReadPtr reader = openReader(compressed, true, &openError);
    if (!reader)
        return sentence(openError);
    struct archive_entry *entry = nullptr;
    if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
        return sentence(libraryError(reader.get(), "not a compressed file"));
    // Only a real compression counts: the raw reader would hand a plain file back as it is.
    if (archive_filter_count(reader.get()) < 2)
        return sentence(QStringLiteral("not a compressed file"));
    // O_EXCL makes an existing output, even a dangling link, a failure rather than something to
    // overwrite. The umask reduces 0666 as for any new file.
    const int fd = ::open(FileNames::toKernel(output).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return sentence(QStringLiteral("couldn't write the decompressed file"));
    Budget budget(compressed, QFileInfo(output).path(), limits);
    std::optional<FileOpError> failure;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        if (cancel && cancel->isCancelled()) {
            failure = FileOpError{QStringLiteral("Cancelled."), ECANCELED};
            break;
        }
        const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), size_t(buffer.size()));
        if (n == 0)
            break;
        if (n < 0) {
            failure = sentence(libraryError(reader.get(), "the compressed data is damaged"));
            break;
        }
        // Assigns and tests at once: `failure` stays empty within the limits, and a block that
        // goes over them is never written.
        if ((failure = budget.addBytes(n)))
            break;
        qsizetype done = 0;
        // write() may take only part of a block: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536. A call interrupted by a signal is repeated.
        while (done < n) {
            const ssize_t written = ::write(fd, buffer.constData() + done, size_t(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                failure = sentence(QStringLiteral("couldn't write the decompressed file"));
                break;
            }
            done += written;
        }
        // The break above left only the inner loop; this one ends the reading.
        if (failure)
            break;
    }
    // Closing can report a write error that was held back until then. An earlier failure is kept,
    // since it is nearer the cause.
    if (::close(fd) != 0 && !failure)
        failure = sentence(QStringLiteral("couldn't write the decompressed file"));
    return failure;
}

} // namespace ArchiveReader
