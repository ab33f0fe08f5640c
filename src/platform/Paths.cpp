/*
 * Names the program's folders and files under the platform's standard locations and supplies the
 * path helpers used with them. The helpers mostly work on the text alone, without resolving links,
 * while ensurePrivateFolder and existsOnDisk ask the file system. standardizedPath is the common
 * ground: parentFolder and topmostPaths clean their input through it, so differently spelled paths
 * compare equal.
 */
#include "platform/Paths.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

namespace Paths {

static QString generic(QStandardPaths::StandardLocation where)
{
    return QStandardPaths::writableLocation(where);
}

QString dataFolder() { return generic(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velto"); }
QString cacheFolder() { return generic(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velto"); }
QString debugLogFile()
{
    return generic(QStandardPaths::GenericCacheLocation) + QStringLiteral("/VeltoBuild/debug.log");
}
QString settingsFile() { return generic(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velto/Velto.conf"); }
QString quarnDataFolder() { return generic(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quarn"); }
QString quarnSettingsFile() { return generic(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quarn/Quarn.conf"); }

QString homeFolder()
{
    QString home = QDir::homePath();
    // Callers compare against this and cut by its length, so "/home/ann/" must become "/home/ann".
    // The size test keeps "/" from shrinking to nothing.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home;
}

QString abbreviatedWithTilde(const QString &path)
{
    return abbreviatedWithTilde(path, homeFolder());
}

QString abbreviatedWithTilde(const QString &path, const QString &home)
{
    // With "/" as home, every absolute path would count as inside it, so nothing is abbreviated
    // for a root or empty home.
    if (home.size() <= 1)
        return path;
    if (path == home)
        return QStringLiteral("~");
    // With home "/home/ann", "/home/ann/a.txt" becomes "~/a.txt", while "/home/anna" stays whole
    // because isPathInside wants a slash after the root.
    if (isPathInside(path, home))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString expandingTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return homeFolder();
    // Only the current user's tilde is expanded; "~bob/x" comes back unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return homeFolder() + path.mid(1);
    return path;
}

// Missing parents are made first, by recursion, and get 0700 as well. A folder that already exists
// keeps its mode, and a link to a folder counts as one.
bool ensurePrivateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    // At the root the parent equals the path itself, and this test ends the recursion there.
    if (parent != path && !QFileInfo(parent).isDir() && !ensurePrivateFolder(parent))
        return false;
    if (::mkdir(FileNames::toKernel(path).constData(), 0700) == 0)
        return true;
    // mkdir() also fails when someone else made the folder meanwhile, which is still success for
    // the caller.
    return QFileInfo(path).isDir();
}

} // namespace Paths

namespace {

// Whether cleaning would leave `path` as it is: absolute, no empty, "." or ".." component,
// no trailing slash. One pass, no allocation: most paths handed around are clean already.
bool isCleanAbsolute(QStringView path)
{
    if (path.isEmpty() || path.front() != QLatin1Char('/'))
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == QLatin1Char('/'))
        return false;
    qsizetype start = 1; // the current component begins here
    // Runs one past the last character so that the end closes the final component as a slash
    // would. In "/a/..", i = 5 yields ".." and the path is not clean.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != QLatin1Char('/'))
            continue;
        const QStringView component = path.mid(start, i - start);
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

QString standardizedPath(const QString &path)
{
    return isCleanAbsolute(path) ? path : QDir::cleanPath(path);
}

QString parentFolder(const QString &path)
{
    const QString clean = standardizedPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    // The root is its own parent, and "/a" gives "/" too. Loops that climb with this function must
    // therefore stop at "/".
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

QString itemName(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // Without a slash, lastIndexOf gives -1 and the whole text is the name; "/a/b/" gives "b".
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString childPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool isPathInside(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // at() stays in range: a path that starts with `root` but differs from it is longer. `root`
    // must come without a trailing slash, since "/a/b" is not found inside "/a/".
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

bool existsOnDisk(const QString &path)
{
    struct stat st;
    // lstat() does not follow links, so a dangling link exists here. Any failure, such as a folder
    // that may not be searched, reads as false.
    return ::lstat(FileNames::toKernel(path).constData(), &st) == 0;
}

QStringList topmostPaths(const QStringList &paths)
{
    QStringList cleaned;
    QSet<QString> seen;
    for (const QString &item : paths) {
        const QString path = standardizedPath(item);
        // Cleaning comes first so that "/a/" and "/a" count as duplicates; the first occurrence
        // fixes the place in the result.
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        cleaned.append(path);
    }
    if (seen.contains(QStringLiteral("/")))
        return {QStringLiteral("/")};
    QStringList result;
    for (const QString &path : cleaned) {
        bool inside = false;
        // Climbs the ancestors and looks each one up in `seen`, so the cost depends on depth, not
        // on the number of paths. For "/a/b/c" and "/a", it tries "/a/b", then finds "/a" and
        // drops the longer path.
        for (QString parent = parentFolder(path); parent != QStringLiteral("/") && parent != path && !inside;) {
            inside = seen.contains(parent);
            const QString up = parentFolder(parent);
            if (up == parent)
                break;
            parent = up;
        }
        if (!inside)
            result.append(path);
    }
    return result;
}
