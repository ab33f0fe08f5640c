/*
 * Turns one absolute path into any of the "Copy Path As" texts. pathCopyString() first strips
 * trailing slashes, so the helpers work on a path that is either "/" or ends in a name. The texts
 * for people go through FileNames::shown(), while shellQuoted() and fileUrlString() work from the
 * path's bytes, so their output still leads to the same file.
 */
#include "views/PathCopy.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <sys/stat.h>

namespace PathCopyKinds {

// Built once and handed out by reference. Nothing ties this list to the enum, so a new kind has to
// be added here by hand.
const QList<PathCopyKind> &allCases()
{
    using K = PathCopyKind;
    static const QList<PathCopyKind> kinds{K::pathname,        K::tilde,      K::shellQuoted,
                                           K::fileURL,         K::name,       K::nameNoExtension,
                                           K::parentPath,      K::markdownLink, K::cdCommand};
    return kinds;
}

QString rawValue(PathCopyKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. The return after the switch covers a value outside the enum.
    switch (kind) {
    case PathCopyKind::pathname: return QStringLiteral("pathname");
    case PathCopyKind::tilde: return QStringLiteral("tilde");
    case PathCopyKind::shellQuoted: return QStringLiteral("shellQuoted");
    case PathCopyKind::fileURL: return QStringLiteral("fileURL");
    case PathCopyKind::name: return QStringLiteral("name");
    case PathCopyKind::nameNoExtension: return QStringLiteral("nameNoExtension");
    case PathCopyKind::parentPath: return QStringLiteral("parentPath");
    case PathCopyKind::markdownLink: return QStringLiteral("markdownLink");
    case PathCopyKind::cdCommand: return QStringLiteral("cdCommand");
    }
    return {};
}

QString title(PathCopyKind kind)
{
    switch (kind) {
    case PathCopyKind::pathname: return {};
    case PathCopyKind::tilde: return QStringLiteral("Path with Tilde");
    case PathCopyKind::shellQuoted: return QStringLiteral("Shell Quoted Path");
    case PathCopyKind::fileURL: return QStringLiteral("File URL");
    case PathCopyKind::name: return QStringLiteral("Name");
    case PathCopyKind::nameNoExtension: return QStringLiteral("Name Without Extension");
    case PathCopyKind::parentPath: return QStringLiteral("Parent Path");
    case PathCopyKind::markdownLink: return QStringLiteral("Markdown Link");
    case PathCopyKind::cdCommand: return QStringLiteral("cd Command");
    }
    return {};
}

} // namespace PathCopyKinds

namespace {

// The path as given, without trailing slashes; "/" for the root.
QString plainPath(const QString &path)
{
    QString plain = path;
    // Stops at one character so that the root survives: "/tmp//" becomes "/tmp" and "///" becomes
    // "/".
    while (plain.size() > 1 && plain.endsWith(QLatin1Char('/')))
        plain.chop(1);
    return plain.isEmpty() ? QStringLiteral("/") : plain;
}

QString lastComponent(const QString &plain)
{
    // What follows the last slash. For "/" that would be empty, so the root is its own name.
    return plain == QLatin1String("/") ? plain : plain.section(QLatin1Char('/'), -1);
}

QString parentOf(const QString &plain)
{
    if (plain == QLatin1String("/"))
        return plain;
    const qsizetype slash = plain.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 belongs to the root: "/tmp" gives "/", while "/tmp/a" has its last slash
    // at 4 and gives "/tmp".
    return slash <= 0 ? QStringLiteral("/") : plain.left(slash);
}

// Links followed, as "cd" follows them.
bool isFolderOnDisk(const QString &plain)
{
    struct stat st;
    // A failing stat (path gone, no permission) counts as no folder, so "cd" then goes to the
    // parent.
    return ::stat(FileNames::toKernel(plain).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString shellQuoted(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            // Nothing can be escaped inside single quotes: close them, write an escaped quote,
            // open them again. So it's becomes 'it'\''s'.
            quoted += QLatin1String("'\\''");
        } else if (FileNames::isEscapedByte(text, i)) {
            // A byte that is not UTF-8 cannot travel as text: the shell makes it itself.
            const QByteArray byte = FileNames::toKernel(QStringView(&c, 1));
            // Leaves the single quotes for a double-quoted printf, so the shell does not split the
            // result. The byte is padded to three octal digits: 0xE9 is 233, written \351.
            quoted += QStringLiteral("'\"$(printf '\\%1')\"'").arg(uint(uchar(byte.at(0))), 3, 8, QLatin1Char('0'));
        } else {
            quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString fileUrlString(const QString &path, bool isDirectory)
{
    const QString plain = plainPath(path);
    // Kept unencoded as URLs print them: "file:///tmp/it's%20a%20file.txt".
    QByteArray uri = FileNames::fileUri(plain, "!$&'()*+,:;=@");
    // The root's URI already ends in a slash and must not get a second.
    if (isDirectory && !uri.endsWith('/'))
        uri.append('/');
    return QString::fromLatin1(uri);
}

QString pathCopyString(const QString &path, PathCopyKind kind, std::optional<bool> isDirectory)
{
    return pathCopyString(path, kind, isDirectory, Paths::homeFolder());
}

QString pathCopyString(const QString &path, PathCopyKind kind, std::optional<bool> isDirectory, const QString &home)
{
    const QString p = plainPath(path);
    // Called only by the formats that depend on the answer, so the others never wait for the disk.
    const auto folder = [&] { return isDirectory ? *isDirectory : isFolderOnDisk(p); };
    // Plain text is for people: a byte that is not UTF-8 shows as U+FFFD, as in the list.
    // The URL, the shell-quoted path and the cd command keep every byte.
    using FileNames::shown;
    switch (kind) {
    case PathCopyKind::pathname: return shown(p);
    case PathCopyKind::tilde: return shown(Paths::abbreviatedWithTilde(p, home));
    case PathCopyKind::shellQuoted: return shellQuoted(p);
    case PathCopyKind::fileURL: return fileUrlString(p, folder());
    case PathCopyKind::name: return shown(lastComponent(p));
    case PathCopyKind::nameNoExtension: {
        const QString name = shown(lastComponent(p));
        // Only the last extension goes, and a leading dot ("~/.profile") is no extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // "a.tar.gz" gives "a.tar"; ".profile" (dot at 0) and "notes." (dot at the end) stay
        // whole.
        const QString stem = dot > 0 && dot < name.size() - 1 ? name.left(dot) : name;
        return stem.isEmpty() ? QStringLiteral("/") : stem;
    }
    case PathCopyKind::parentPath: return shown(parentOf(p));
    case PathCopyKind::markdownLink: {
        QString label = shown(lastComponent(p));
        // Backslashes go first, or the ones put before the brackets would be doubled. The name
        // a[1] becomes a\[1\].
        label.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        label.replace(QLatin1Char('['), QLatin1String("\\["));
        label.replace(QLatin1Char(']'), QLatin1String("\\]"));
        // The angle brackets let the URL hold parentheses, which fileUrlString() leaves unencoded,
        // without ending the link early.
        return QLatin1Char('[') + label + QLatin1String("](<") + fileUrlString(p, folder()) + QLatin1String(">)");
    }
    case PathCopyKind::cdCommand: return QStringLiteral("cd ") + shellQuoted(folder() ? p : parentOf(p));
    }
    return shown(p);
}
