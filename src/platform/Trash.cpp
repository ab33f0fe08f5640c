/*
 * Moves items into a per-user trash on their own device, keeps a record beside each, and reads
 * those records back. A move picks a trash and a base folder (placeFor), creates the record and
 * then renames the item, so creating the record is what settles name clashes. Lookups go the other
 * way, from a path's text to its trash and base (trashHolding) and on to the record. Nothing is
 * cached between calls, everything lives on disk; a restore must therefore ask recordedOriginal
 * before forgetInfo, which deletes what the former reads.
 */
#include "platform/Trash.h"

#include "platform/Descriptor.h"
#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {
namespace {

// Callers take constData() of the returned temporary inside the system call itself; a pointer kept
// past that expression would dangle.
QByteArray encodedPath(const QString &path)
{
    return FileNames::toKernel(path);
}

QString dataHome()
{
    const QString fromEnv = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative value is ignored, as a relative one would make the trash depend
    // on the current folder. cleanPath drops a trailing slash, which matters because trash paths
    // are later compared as text.
    if (fromEnv.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(fromEnv);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

// A folder we may keep trashed items in: a real directory (no link) owned by us.
bool isOwnPrivateFolder(const QString &path)
{
    struct stat st;
    return ::lstat(encodedPath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// An existing folder passes mkdir through EEXIST and is then judged like a new one, so a link or
// another user's folder is refused. Its mode is left as it was; 0700 applies only to a folder made
// here.
bool ensureOwnFolder(const QString &path)
{
    if (::mkdir(encodedPath(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnPrivateFolder(path);
}

// The trash folder comes first because mkdir makes a single level; && stops at the first folder
// that can't be used.
bool ensureTrashLayout(const QString &trash)
{
    return ensureOwnFolder(trash) && ensureOwnFolder(trash + QStringLiteral("/files"))
        && ensureOwnFolder(trash + QStringLiteral("/info"));
}

// The absolute path with all links resolved, or empty when realpath fails, for instance because
// the folder is gone.
QString realFolder(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(encodedPath(path).constData(), resolved))
        return {};
    return FileNames::fromKernel(resolved);
}

// The trash folder and the folder its info paths are relative to.
struct Place
{
    QString trash;
    QString base; // empty: info paths are absolute (the home trash)
};

Place placeFor(const QString &path, SystemError *error)
{
    const QString name = itemName(path);
    // Only the parent is resolved. The item is examined with lstat, so a link is placed by the
    // device it sits on, not by that of its target.
    const QString parent = realFolder(parentFolder(path));
    struct stat item;
    if (parent.isEmpty() || ::lstat(encodedPath(path).constData(), &item) != 0) {
        if (error)
            *error = FileSystem::errorFor(errno, path, QStringLiteral("moved to the Trash"));
        return {};
    }
    const QString home = dataHome();
    // On a fresh account the data folder may not exist yet, and the device comparison below needs
    // something to stat.
    QDir().mkpath(home);
    struct stat homeStat;
    // A rename works only within one file system, so the device numbers decide. If they match but
    // the home trash can't be set up, the result is the error below; the volume's folders are not
    // tried.
    if (::stat(encodedPath(home).constData(), &homeStat) == 0 && homeStat.st_dev == item.st_dev) {
        const QString trash = home + QStringLiteral("/Trash");
        if (ensureTrashLayout(trash))
            return {trash, {}};
    } else {
        // With uid 1000 and a top of /mnt/usb, /mnt/usb/.Trash/1000 is tried first, then
        // /mnt/usb/.Trash-1000. Both are recorded relative to /mnt/usb, so the records hold when
        // the volume is mounted elsewhere.
        const QString top = FileSystem::volumeTop(parent);
        const QString uid = QString::number(::getuid());
        const QString shared = childPath(top, QStringLiteral(".Trash"));
        struct stat st;
        // An administrator's shared .Trash counts only as a real sticky folder.
        if (::lstat(encodedPath(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
            && ensureTrashLayout(shared + QLatin1Char('/') + uid))
            return {shared + QLatin1Char('/') + uid, top};
        const QString own = childPath(top, QStringLiteral(".Trash-") + uid);
        if (ensureTrashLayout(own))
            return {own, top};
    }
    if (error)
        *error = {EACCES, QStringLiteral("%1 can't be moved to the Trash: its disk has no Trash folder Velto may use.")
                              .arg(name)};
    return {};
}

// Builds the record that readInfo parses. The date is local time without a zone and is read back
// as local time.
QByteArray infoText(const QString &originalPath, const QString &base)
{
    QString stored = originalPath;
    if (!base.isEmpty()) {
        // With base /mnt/usb, /mnt/usb/docs/a.txt is stored as docs/a.txt. The base "/" already
        // ends in its slash, so one character is cut there; size() + 1 would also eat the first
        // letter.
        if (stored != base && isPathInside(stored, base))
            stored = stored.mid(base == QLatin1String("/") ? 1 : base.size() + 1);
    }
    // The exact bytes of the name, percent-encoded, as trash-cli and gio write them.
    return "[Trash Info]\nPath=" + FileNames::percentEncoded(stored) + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
}

// The name for the n-th attempt: "report.pdf" gives "report.pdf", then "report 2.pdf", "report
// 3.pdf".
QString candidateName(const QString &name, int n)
{
    if (n == 1)
        return name;
    if (n > 1000) // a folder full of clashes: give up on readable names
        return name.left(32) + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // The number goes before the last dot, so "a.tar.gz" becomes "a.tar 2.gz". A dot at position 0
    // starts a hidden name, not an extension: ".bashrc" becomes ".bashrc 2".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name + QLatin1Char(' ') + QString::number(n);
    return name.left(dot) + QLatin1Char(' ') + QString::number(n) + name.mid(dot);
}

// Each mount point once, in table order; several mounts stacked on one folder would otherwise
// repeat it.
QStringList mountPoints()
{
    QStringList points;
    const MountTable table = MountTable::current(); // a range-for would not keep a temporary alive
    for (const MountEntry &entry : table.entries()) {
        if (!points.contains(entry.mountPoint))
            points.append(entry.mountPoint);
    }
    return points;
}

// Reads one .trashinfo; false when it cannot be read or holds no path.
bool readInfo(const QString &infoPath, const QString &base, Entry &entry)
{
    const OwnFileRead read = readOwnFile(infoPath, 64 * 1024);
    if (!read.contents)
        return false;
    const QList<QByteArray> lines = read.contents->split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return false;
    // If a key is repeated, the last line wins. A missing or malformed date doesn't reject the
    // record; the entry just carries an invalid QDateTime.
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path=")) {
            const QString stored = FileNames::fromPercentEncoded(line.mid(5).trimmed());
            entry.originalPath = stored.startsWith(QLatin1Char('/')) ? stored : childPath(base, stored);
        } else if (line.startsWith("DeletionDate=")) {
            entry.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13).trimmed()), Qt::ISODate);
        }
    }
    entry.infoPath = infoPath;
    return !entry.originalPath.isEmpty();
}

// Appends the entries of one trash. A missing or unreadable info folder adds nothing and is not
// reported.
void collect(const QString &trash, const QString &base, QList<Entry> &entries)
{
    const QString info = trash + QStringLiteral("/info");
    const Descriptor folder(::open(encodedPath(info).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<QByteArray> names;
    if (folder.get() < 0 || FileSystem::readNames(folder.get(), names) != 0)
        return;
    for (const QByteArray &raw : names) {
        // ".trashinfo" is 10 bytes long, so a file of exactly that size has no item name in front.
        // For "a.txt.trashinfo" the same 10 are chopped below to reach files/a.txt.
        if (!raw.endsWith(".trashinfo") || raw.size() == 10)
            continue;
        const QString infoName = FileNames::fromKernel(raw);
        Entry entry;
        if (!readInfo(info + QLatin1Char('/') + infoName, base, entry))
            continue;
        entry.trashedPath = trash + QStringLiteral("/files/") + infoName.chopped(10);
        struct stat st;
        // lstat keeps a trashed link in the list even when its target no longer exists.
        if (::lstat(encodedPath(entry.trashedPath).constData(), &st) == 0)
            entries.append(entry);
    }
}

} // namespace

QString homeTrash()
{
    return dataHome() + QStringLiteral("/Trash");
}

// Asking has an effect on disk: placeFor creates the trash folders that are missing.
QString trashFolderFor(const QString &path, SystemError *error)
{
    return placeFor(path, error).trash;
}

Result moveToTrash(const QString &path)
{
    SystemError error;
    const Place place = placeFor(path, &error);
    if (place.trash.isEmpty())
        return {error, {}};
    const QString name = itemName(path);
    // The parent is resolved as in placeFor, so the path can be cut against the volume's top,
    // while the item's own name stays even if it is a link.
    const QString original = childPath(realFolder(parentFolder(path)), name);
    const QByteArray info = infoText(original, place.base);
    for (int n = 1;; ++n) {
        QString candidate = candidateName(name, n);
        // The limit counts encoded bytes, not characters: with NAME_MAX 255, a name over 245 bytes
        // gets a random one. The real name survives in the record's Path.
        if (encodedPath(candidate).size() > NAME_MAX - 10) // room for ".trashinfo"
            candidate = QStringLiteral("trashed ") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString infoPath = place.trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        // The info file reserves the name: O_EXCL never takes over another item's record.
        SystemError made = FileSystem::createFile(infoPath, info, 0600);
        if (made.code == EEXIST)
            continue;
        if (made.failed())
            return {FileSystem::errorFor(made.code, path, QStringLiteral("moved to the Trash")), {}};
        const QString target = place.trash + QStringLiteral("/files/") + candidate;
        // An item can sit in "files" without a record. The rename then reports EEXIST, the fresh
        // record is withdrawn and the next candidate is tried.
        int code = FileSystem::renameNoReplace(path, target);
        if (code == EXDEV) { // a bind mount or subvolume of another device: copy across
            bool copiedWhole = false;
            const SystemError moved = FileCopier::moveItem(path, target, CopyOptions(), &copiedWhole);
            // The whole item is in the Trash but part of the original stayed: the record
            // stays with the copy, or no trash tool would ever show it.
            if (moved.failed() && copiedWhole)
                return {moved, {}};
            code = moved.code;
        }
        // Any other code means the item did not arrive whole, so its record is removed before the
        // retry or the error; otherwise it would point at nothing usable.
        if (code == 0)
            return {{}, target};
        ::unlink(encodedPath(infoPath).constData());
        if (code == EEXIST)
            continue;
        return {FileSystem::errorFor(code, path, QStringLiteral("moved to the Trash")), {}};
    }
}

namespace {

// The trash holding `trashedPath` in its "files" folder, and the folder its relative
// info paths start from; an empty trash when it is not in a trash. Only a real trash
// folder counts: a person's own "files" and "info" folders are never touched.
Place trashHolding(const QString &trashedPath)
{
    // Only a direct child of "files" qualifies, since records exist just for top items:
    // files/album does, files/album/1.jpg does not.
    const QString files = parentFolder(trashedPath);
    if (itemName(files) != QLatin1String("files"))
        return {};
    const QString trash = parentFolder(files);
    const QString uid = QString::number(::getuid());
    // placeFor leaves the base empty here because it writes absolute paths. For reading, a
    // relative path in a home trash record is taken from the data folder.
    if (trash == homeTrash())
        return {trash, dataHome()};
    if (itemName(trash) == QStringLiteral(".Trash-") + uid)
        return {trash, parentFolder(trash)};
    // The volume's top is two levels above .Trash/1000, but only one above .Trash-1000.
    if (itemName(trash) == uid && itemName(parentFolder(trash)) == QLatin1String(".Trash"))
        return {trash, parentFolder(parentFolder(trash))};
    return {};
}

QString infoPathOf(const QString &trash, const QString &trashedPath)
{
    return trash + QStringLiteral("/info/") + itemName(trashedPath) + QStringLiteral(".trashinfo");
}

} // namespace

bool isInsideTrash(const QString &path)
{
    const QString home = homeTrash();
    const QString uid = QString::number(::getuid());
    // Climbs one folder at a time, starting with the path itself: /mnt/usb/.Trash-1000/files/a/b
    // matches at the fourth step. The walk ends before "/", so "/" and an empty path give false.
    for (QString folder = path; folder.size() > 1; folder = parentFolder(folder)) {
        const QString name = itemName(folder);
        if (folder == home || name == QStringLiteral(".Trash-") + uid
            || (name == uid && itemName(parentFolder(folder)) == QLatin1String(".Trash")))
            return true;
    }
    return false;
}

namespace {

// `path` with every link above its last component resolved; empty when that folder is gone.
QString withFoldersResolved(const QString &path)
{
    // Given a null buffer, realpath allocates the result, which must be freed on the way out.
    char *real = ::realpath(encodedPath(parentFolder(path)).constData(), nullptr);
    if (!real)
        return {};
    const QString folder = FileNames::fromKernel(real);
    std::free(real);
    return childPath(folder, itemName(path));
}

} // namespace

bool liesInTrash(const QString &path)
{
    // The text test comes first because it needs no disk access and settles the plain cases.
    if (isInsideTrash(path))
        return true;
    const QString reached = withFoldersResolved(path);
    if (reached.isEmpty())
        return false;
    if (isInsideTrash(reached))
        return true;
    // isInsideTrash compares with the home trash as spelled, links included. If ~/.local/share
    // links to /data/share, an item reached as /data/share/Trash/files/a matches only against the
    // resolved home trash.
    char *home = ::realpath(encodedPath(homeTrash()).constData(), nullptr);
    if (!home)
        return false;
    const QString realHome = FileNames::fromKernel(home);
    std::free(home);
    return reached == realHome || isPathInside(reached, realHome);
}

QString recordedOriginal(const QString &trashedPath)
{
    const Place place = trashHolding(trashedPath);
    Entry entry;
    // The item itself is not checked, so this still answers after the item was moved back, until
    // its record is removed.
    if (place.trash.isEmpty() || !readInfo(infoPathOf(place.trash, trashedPath), place.base, entry))
        return {};
    return entry.originalPath;
}

void forgetInfo(const QString &trashedPath)
{
    const QString trash = trashHolding(trashedPath).trash;
    if (trash.isEmpty())
        return;
    const QString infoPath = infoPathOf(trash, trashedPath);
    struct stat st;
    // Only a regular file is unlinked; a link or folder of that name stays, and a missing record
    // is no error.
    if (::lstat(encodedPath(infoPath).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(encodedPath(infoPath).constData());
}

QList<Entry> list()
{
    QList<Entry> entries;
    collect(homeTrash(), dataHome(), entries);
    QSet<QString> seen{homeTrash()};
    const QString uid = QString::number(::getuid());
    for (const QString &top : mountPoints()) {
        for (const QString &trash : {childPath(top, QStringLiteral(".Trash/") + uid), childPath(top, QStringLiteral(".Trash-") + uid)}) {
            // Unlike placeFor, listing creates nothing: a trash that is absent, a link or owned by
            // someone else is passed over.
            if (seen.contains(trash) || !isOwnPrivateFolder(trash))
                continue;
            seen.insert(trash);
            collect(trash, top, entries);
        }
    }
    return entries;
}

} // namespace Trash
