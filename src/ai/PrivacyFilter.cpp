#include "ai/PrivacyFilter.h"

#include "fileops/TreeManifest.h"
#include "platform/Paths.h"
#include "platform/SymbolicLinks.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace {

// Folders whose contents are private wherever they lie, in lower case. Each begins and
// ends with "/" so it matches whole path components; "brave" matches every folder of
// that browser maker. The path is matched with a "/" appended, so a folder matches by
// its own name and ".netrc" matches as a file.
constexpr const char *privateFolderFragments[] = {
    "/.ssh/",
    "/.gnupg/",
    "/keychains/",
    "/.aws/",
    "/.kube/",
    "/.docker/",
    "/.config/gh/",
    "/library/cookies/",
    "/library/application support/google/chrome/",
    "/library/application support/firefox/",
    "/library/application support/brave",
    "/library/application support/arc/",
    "/.password-store/",
    "/.1password/",
    "/.bitwarden/",
    "/.stripe/",
    "/library/messages/",
    "/library/mail/",
    "/.hermes/",
    "/.pi/",
    "/.commandcode/",
    "/.gemini/",
    "/.codex/",
    "/.claude/",
    "/.agents/",
    "/.config/velto/",
    "/library/application support/velto/",
    "/library/application support/quarn/",
    "/.netrc/",
    // Where the same secrets live on a Linux desktop.
    "/.local/share/keyrings/",
    "/.pki/",
    "/.mozilla/",
    "/.thunderbird/",
    "/.config/google-chrome/",
    "/.config/chromium/",
    "/.config/bravesoftware/",
    "/.config/evolution/",
    "/.local/share/evolution/",
    "/.config/gcloud/",
    "/.config/1password/",
    "/.config/bitwarden/",
    "/.local/share/velto/",
    "/.local/share/quarn/",
    "/.config/quarn/",
};

// Whole file names, in lower case.
const QSet<QString> &privateFileNames()
{
    static const QSet<QString> names = {
        QStringLiteral(".env"), QStringLiteral(".netrc"), QStringLiteral(".npmrc"), QStringLiteral(".pypirc"),
        QStringLiteral("id_rsa"), QStringLiteral("id_ed25519"), QStringLiteral("id_ecdsa"),
        QStringLiteral("credentials"), QStringLiteral("credentials.json"), QStringLiteral("secrets.json"),
        QStringLiteral("keychain"), QStringLiteral("login.keychain-db"), QStringLiteral(".git-credentials"),
        QStringLiteral("auth.json"), QStringLiteral("cookies.sqlite"), QStringLiteral("cookies.binarycookies"),
        QStringLiteral(".pgpass"),
    };
    return names;
}

const QSet<QString> &privateExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("pem"), QStringLiteral("key"), QStringLiteral("p12"), QStringLiteral("pfx"),
        QStringLiteral("keychain-db"), QStringLiteral("kdbx"), QStringLiteral("ovpn"), QStringLiteral("jks"),
        QStringLiteral("keystore"),
    };
    return extensions;
}

// Velto's own folders and the earlier product's where XDG_* put them, in lower case with a
// trailing "/"; read once per process.
const QStringList &ownFolders()
{
    static const QStringList folders = [] {
        QStringList list;
        for (const QString &folder : {Paths::dataFolder(), parentFolder(Paths::settingsFile()), Paths::quarnDataFolder(),
                                      parentFolder(Paths::quarnSettingsFile())}) {
            list.append(standardizedPath(folder).toLower() + QLatin1Char('/'));
        }
        return list;
    }();
    return folders;
}

bool hasPrivateFolder(const QString &lowered)
{
    for (const QString &own : ownFolders()) {
        if (lowered.startsWith(own))
            return true;
    }
    // Every fragment begins with "/": try them only where a component begins.
    const QStringView text(lowered);
    for (qsizetype at = text.indexOf(QLatin1Char('/')); at >= 0; at = text.indexOf(QLatin1Char('/'), at + 1)) {
        const QStringView rest = text.mid(at);
        for (const char *fragment : privateFolderFragments) {
            if (rest.startsWith(QLatin1String(fragment)))
                return true;
        }
    }
    return false;
}

// The last component of the path as written, in lower case.
QString loweredName(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path.mid(start, end - start).toLower();
}

// Where the folder holding `path` leads, and the item's own name.
std::pair<QString, QString> splitParent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// isPrivateResolvingSymlinks with the item's folder resolved already; `isLink` says
// whether the item itself must be read.
bool isPrivateWithin(const QString &path, const QString &resolvedFolder, bool isLink)
{
    if (isPrivatePath(path))
        return true;
    const QString resolved = isLink ? resolveLinks(path) : childPath(resolvedFolder, splitParent(path).second);
    return resolved != path && isPrivatePath(resolved);
}

// Resolves each folder once; callers ask in listing order, so the last answer is kept.
class FolderResolver
{
public:
    const QString &resolved(const QString &folder)
    {
        if (folder != m_folder) {
            m_folder = folder;
            m_resolved = resolveLinks(folder);
        }
        return m_resolved;
    }

private:
    QString m_folder;
    QString m_resolved;
};

} // namespace

bool isPrivatePath(const QString &path)
{
    QString lowered = standardizedPath(path).toLower();
    if (!lowered.endsWith(QLatin1Char('/')))
        lowered.append(QLatin1Char('/'));
    if (hasPrivateFolder(lowered))
        return true;
    const QString name = loweredName(path);
    if (privateFileNames().contains(name) || name.startsWith(QLatin1String(".env.")) || name.endsWith(QLatin1String(".env")))
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && privateExtensions().contains(name.mid(dot + 1));
}

bool isPrivateResolvingSymlinks(const QString &path)
{
    if (isPrivatePath(path))
        return true;
    const QString resolved = resolveLinks(path);
    return resolved != path && isPrivatePath(resolved);
}

QList<FileItem> withoutPrivateItems(const QList<FileItem> &items)
{
    QList<FileItem> kept;
    kept.reserve(items.size());
    FolderResolver folders;
    for (const FileItem &item : items) {
        const QString &folder = folders.resolved(splitParent(item.path).first);
        if (!isPrivateWithin(item.path, folder, item.isSymlink))
            kept.append(item);
    }
    return kept;
}

QStringList withoutPrivatePaths(const QStringList &paths)
{
    QStringList kept;
    FolderResolver folders;
    for (const QString &path : paths) {
        struct stat st;
        const bool isLink = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!isPrivateWithin(path, folders.resolved(splitParent(path).first), isLink))
            kept.append(path);
    }
    return kept;
}
