#include "ai/PrivacyFilter.h"

#include "ai/CredentialText.h"

#include "fileops/TreeManifest.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/SymbolicLinks.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Cloud command-line tools.
    "/.azure/",
    "/.oci/",
    "/.config/doctl/",
    "/.config/hcloud/",
    "/.config/linode-cli/",
    "/.config/openstack/",
    "/.bluemix/",
    // Package registries and build tools that keep a login.
    "/.cargo/credentials.toml/",
    "/.m2/settings.xml/",
    "/.m2/settings-security.xml/",
    "/.gradle/gradle.properties/",
    "/.nuget/nuget/nuget.config/",
    "/.config/nuget/nuget.config/",
    "/.config/configstore/",
    "/.config/hub/",
    "/.config/glab-cli/",
    "/.kaggle/",
    "/.huggingface/",
    "/.cache/huggingface/token/",
    "/.config/ngrok/",
    "/.ngrok2/",
    // Database clients.
    "/.snowsql/",
    "/.cassandra/",
    "/.mongosh/",
    "/.local/share/dbeaverdata/",
    // Sync and transfer tools.
    "/.config/rclone/",
    "/.config/syncthing/",
    "/.local/state/syncthing/",
    "/.dropbox/",
    "/.config/onedrive/",
    "/.config/filezilla/",
    "/.config/remmina/",
    "/.local/share/remmina/",
    // Password stores, wallets and keyrings.
    "/.local/share/kwalletd/",
    "/.kde/share/apps/kwallet/",
    "/.kde4/share/apps/kwallet/",
    "/.local/share/gopass/",
    "/.config/gopass/",
    "/.config/op/",
    "/.electrum/",
    "/.bitcoin/",
    "/.ethereum/",
    // Mail and messages.
    "/.config/aerc/",
    "/.purple/",
    "/.config/signal/",
    "/.config/discord/",
    "/.config/slack/",
    "/.local/share/telegramdesktop/",
    // Shell and REPL histories that keep their own folder or a plain name.
    "/.local/share/fish/",
    "/.config/fish/fish_variables/",
    "/.local/share/xonsh/",
    "/.local/share/atuin/",
    "/.local/state/elvish/",
    "/.elvish/",
    "/.config/nushell/history.txt/",
    "/.config/nushell/history.sqlite3/",
    "/.ghc/ghci_history/",
    "/.julia/logs/repl_history.jl/",
};

// Whole file names, in lower case.
constexpr QLatin1StringView privateFileNames[] = {
    QLatin1StringView(".env"), QLatin1StringView(".netrc"), QLatin1StringView(".npmrc"), QLatin1StringView(".pypirc"),
    QLatin1StringView("id_rsa"), QLatin1StringView("id_ed25519"), QLatin1StringView("id_ecdsa"),
    QLatin1StringView("credentials"), QLatin1StringView("credentials.json"), QLatin1StringView("secrets.json"),
    QLatin1StringView("keychain"), QLatin1StringView("login.keychain-db"), QLatin1StringView(".git-credentials"),
    QLatin1StringView("auth.json"), QLatin1StringView("cookies.sqlite"), QLatin1StringView("cookies.binarycookies"),
    QLatin1StringView(".pgpass"),
    // What holds secrets on a Linux desktop besides the folders above: what was typed into
    // shells and database clients, direnv's environment, less's search history.
    QLatin1StringView(".bash_history"), QLatin1StringView(".zsh_history"), QLatin1StringView(".python_history"),
    QLatin1StringView(".psql_history"), QLatin1StringView(".mysql_history"), QLatin1StringView(".lesshst"),
    QLatin1StringView(".envrc"),
    // Histories under the other names shells give them (zsh's usual ".histfile", csh's
    // ".history"), and the editor's record of what was typed.
    QLatin1StringView(".histfile"), QLatin1StringView(".history"), QLatin1StringView(".zhistory"),
    QLatin1StringView("fish_history"), QLatin1StringView(".rhistory"), QLatin1StringView(".dbshell"),
    QLatin1StringView(".viminfo"),
    // Logins of tools that keep them in one file of the home folder.
    QLatin1StringView(".vault-token"), QLatin1StringView(".my.cnf"), QLatin1StringView(".mylogin.cnf"),
    QLatin1StringView(".pg_service.conf"), QLatin1StringView(".odbc.ini"), QLatin1StringView(".databrickscfg"),
    QLatin1StringView(".s3cfg"), QLatin1StringView(".boto"), QLatin1StringView(".passwd-s3fs"),
    QLatin1StringView(".megarc"), QLatin1StringView(".authinfo"), QLatin1StringView(".authinfo.gpg"),
    QLatin1StringView(".fetchmailrc"), QLatin1StringView(".msmtprc"), QLatin1StringView(".terraformrc"),
    QLatin1StringView(".wakatime.cfg"), QLatin1StringView("credentials.toml"),
    QLatin1StringView("credentials.tfrc.json"), QLatin1StringView("wallet.dat"),
};

constexpr QLatin1StringView privateExtensions[] = {
    QLatin1StringView("pem"), QLatin1StringView("key"), QLatin1StringView("p12"), QLatin1StringView("pfx"),
    QLatin1StringView("keychain-db"), QLatin1StringView("kdbx"), QLatin1StringView("ovpn"), QLatin1StringView("jks"),
    QLatin1StringView("keystore"),
};

template<size_t N>
bool isOneOf(QStringView text, const QLatin1StringView (&list)[N])
{
    for (const QLatin1StringView entry : list) {
        if (text.size() == entry.size() && text == entry)
            return true;
    }
    return false;
}

// Velto's own folders and the earlier product's where XDG_* put them, as named and with
// their links resolved (a link to the settings must not lead around them), in lower case
// with a trailing "/"; read once per process.
const QStringList &ownFolders()
{
    static const QStringList folders = [] {
        QStringList list;
        for (const QString &folder : {Paths::dataFolder(), parentFolder(Paths::settingsFile()), Paths::quarnDataFolder(),
                                      parentFolder(Paths::quarnSettingsFile())}) {
            for (const QString &form : {standardizedPath(folder), resolveLinks(folder)}) {
                const QString entry = form.toLower() + QLatin1Char('/');
                if (!list.contains(entry))
                    list.append(entry);
            }
        }
        return list;
    }();
    return folders;
}

// The fragments as UTF-16 strings, grouped by the character after their leading "/":
// a path component that begins with any other character is skipped at once.
struct FragmentIndex
{
    QList<QString> byFirst[128];

    FragmentIndex()
    {
        for (const char *fragment : privateFolderFragments)
            byFirst[uchar(fragment[1])].append(QString::fromLatin1(fragment));
    }
};

bool hasPrivateFolder(const QString &lowered)
{
    for (const QString &own : ownFolders()) {
        if (lowered.startsWith(own))
            return true;
    }
    static const FragmentIndex index;
    const QStringView text(lowered);
    for (qsizetype at = text.indexOf(QLatin1Char('/')); at >= 0 && at + 1 < text.size();
         at = text.indexOf(QLatin1Char('/'), at + 1)) {
        const char16_t first = text.at(at + 1).unicode();
        if (first >= 128)
            continue;
        const QStringView rest = text.mid(at);
        for (const QString &fragment : index.byFirst[first]) {
            if (rest.startsWith(fragment))
                return true;
        }
    }
    return false;
}

// Whether QDir::cleanPath would change `path` apart from a trailing "/": no "//", and no
// "." or ".." component. Most paths are clean, and cleaning costs a copy.
bool isClean(const QString &path)
{
    const qsizetype size = path.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (path.at(i) != QLatin1Char('/'))
            continue;
        const QChar next = path.at(i + 1);
        if (next == QLatin1Char('/'))
            return false;
        if (next == QLatin1Char('.')) {
            const qsizetype end = path.indexOf(QLatin1Char('/'), i + 1);
            const qsizetype length = (end < 0 ? size : end) - (i + 1);
            if (length == 1 || (length == 2 && path.at(i + 2) == QLatin1Char('.')))
                return false;
        }
    }
    return true;
}

// The last component of `path` (which may end in "/"), as a view into it.
QStringView lastComponent(QStringView path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return path.mid(start, end - start);
}

// Where the folder holding `path` leads, and the item's own name.
std::pair<QString, QString> splitParent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// Resolves folders and link targets for the items of a listing or result list. Each
// folder is resolved once (callers ask in listing order, so the last answer is kept), and
// links of one folder that name the same target share one resolution.
class ListResolver
{
public:
    // isPrivateResolvingSymlinks of `path`; `isLink` says whether the item is a link.
    bool isPrivate(const QString &path, bool isLink)
    {
        if (isPrivatePath(path))
            return true;
        const auto [folder, name] = splitParent(path);
        const QString &resolvedFolder = resolved(folder);
        if (!isLink && folder == resolvedFolder)
            return false; // no link on the way: the path is where it leads
        const QString where = isLink ? linkLeadsTo(resolvedFolder, path, name) : childPath(resolvedFolder, name);
        return where != path && isPrivatePath(where);
    }

private:
    const QString &resolved(const QString &folder)
    {
        if (folder != m_folder) {
            m_folder = folder;
            m_resolved = resolveLinks(folder);
        }
        return m_resolved;
    }

    QString linkLeadsTo(const QString &resolvedFolder, const QString &path, const QString &name)
    {
        const std::optional<QString> target = linkTarget(path);
        if (!target)
            return resolveLinks(resolvedFolder, name); // replaced meanwhile: read it afresh
        const bool absolute = target->startsWith(QLatin1Char('/'));
        const QString key = absolute ? *target : resolvedFolder + QLatin1Char('/') + *target;
        auto known = m_targets.constFind(key);
        if (known == m_targets.constEnd())
            known = m_targets.insert(key, absolute ? resolveLinks(*target) : resolveLinks(resolvedFolder, *target));
        return *known;
    }

    QString m_folder;
    QString m_resolved;
    QHash<QString, QString> m_targets;
};

} // namespace

bool isPrivatePath(const QString &path)
{
    const bool clean = isClean(path);
    QString lowered = (clean ? path : standardizedPath(path)).toLower();
    if (!lowered.endsWith(QLatin1Char('/')))
        lowered.append(QLatin1Char('/'));
    if (hasPrivateFolder(lowered))
        return true;
    // The name as written, not as cleaning left it; for a clean path both are the same.
    const QString unclean = clean ? QString() : path.toLower();
    const QStringView name = lastComponent(clean ? QStringView(lowered) : QStringView(unclean));
    if (isOneOf(name, privateFileNames) || name.startsWith(QLatin1String(".env.")) || name.endsWith(QLatin1String(".env")))
        return true;
    // Every other shell's and REPL's history too (.sh_history, .node_repl_history, .sqlite_history …).
    if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String("_history")))
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && isOneOf(name.mid(dot + 1), privateExtensions);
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
    ListResolver resolver;
    for (const FileItem &item : items) {
        if (!resolver.isPrivate(item.path(), item.isSymlink))
            kept.append(item);
    }
    return kept;
}

QStringList withoutPrivatePaths(const QStringList &paths)
{
    QStringList kept;
    ListResolver resolver;
    for (const QString &path : paths) {
        struct stat st;
        const bool isLink = ::lstat(FileNames::toKernel(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!resolver.isPrivate(path, isLink))
            kept.append(path);
    }
    return kept;
}

bool holdsPrivateKey(QByteArrayView bytes)
{
    // "-----BEGIN <label>-----" (PEM, OpenSSH, OpenPGP) or "---- BEGIN <label> ----" (SSH.com).
    static constexpr QByteArrayView begin("BEGIN ");
    for (qsizetype at = bytes.indexOf(begin); at >= 0; at = bytes.indexOf(begin, at + 1)) {
        const QByteArrayView before = bytes.first(at);
        if (!before.endsWith("-----") && !before.endsWith("---- "))
            continue;
        const qsizetype labelStart = at + begin.size();
        const qsizetype labelEnd = bytes.indexOf(QByteArrayView("----"), labelStart);
        // A label is a short run of capitals, digits and blanks.
        if (labelEnd < 0 || labelEnd - labelStart > 64)
            continue;
        if (bytes.sliced(labelStart, labelEnd - labelStart).contains(QByteArrayView("PRIVATE KEY")))
            return true;
    }
    static constexpr QByteArrayView putty("PuTTY-User-Key-File-");
    for (qsizetype at = bytes.indexOf(putty); at >= 0; at = bytes.indexOf(putty, at + 1)) {
        if (at == 0 || bytes.at(at - 1) == '\n' || bytes.at(at - 1) == '\r')
            return true;
    }
    return false;
}

bool holdsPrivateKey(const QString &text)
{
    // Most texts hold neither marker and are not converted at all.
    if (!text.contains(QLatin1String("BEGIN ")) && !text.contains(QLatin1String("PuTTY-User-Key-File-")))
        return false;
    return holdsPrivateKey(QByteArrayView(text.toUtf8()));
}

bool holdsSecret(QByteArrayView bytes)
{
    return holdsPrivateKey(bytes) || holdsCredentials(bytes);
}

bool holdsSecret(const QString &text)
{
    return holdsPrivateKey(text) || holdsCredentials(QByteArrayView(text.toUtf8()));
}

QByteArray fileHead(int fd)
{
    QByteArray head(secretProbeBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    head.truncate(got);
    return head;
}

bool fileHoldsSecret(const QString &path)
{
    const QByteArray encoded = FileNames::toKernel(path);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const Descriptor file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return holdsSecret(QByteArrayView(fileHead(file.get())));
}
