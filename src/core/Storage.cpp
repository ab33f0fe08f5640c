/*
 * Decides which place a path belongs to: a cloud provider's sync folder directly under the home
 * folder, the computer itself, a gvfs Google Drive share, or another volume. Folder names in the
 * home folder are matched against a fixed provider table first, and a path that matches none is
 * placed by the root of its volume. Trails, icons, search scopes and the list of cloud folders
 * come from the same environment and table. Storage's classify, trail and icon and the free
 * functions at the end forward to one shared instance, whose two caches are filled without a lock.
 */
#include "core/Storage.h"

#include "platform/IconTheme.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

struct Provider
{
    QStringList stems; // the sync folder's names as the Linux clients make them, longest first
    QString name;
    QString id; // Storage::provider
    QStringList iconNames;
};

// Tried in this order; the first row whose folder name matches wins.
const QList<Provider> &providers()
{
    // Google Drive has to stay the first row: volumeStorage takes the name and id of a gvfs share
    // from providers().first(), not by searching for them.
    static const QList<Provider> table = {
        {{QStringLiteral("Google Drive"), QStringLiteral("GoogleDrive")}, QStringLiteral("Google Drive"),
         QStringLiteral("google-drive"), {QStringLiteral("google-drive"), QStringLiteral("insync")}},
        {{QStringLiteral("Dropbox")}, QStringLiteral("Dropbox"), QStringLiteral("dropbox"),
         {QStringLiteral("dropbox")}},
        {{QStringLiteral("OneDrive")}, QStringLiteral("OneDrive"), QStringLiteral("onedrive"),
         {QStringLiteral("onedrive"), QStringLiteral("onedrivegui")}},
        {{QStringLiteral("Box Sync"), QStringLiteral("Box")}, QStringLiteral("Box"), QStringLiteral("box"),
         {QStringLiteral("box")}},
        {{QStringLiteral("pCloud Drive"), QStringLiteral("pCloudDrive"), QStringLiteral("pCloud")}, QStringLiteral("pCloud"),
         QStringLiteral("pcloud"), {QStringLiteral("pcloud")}},
        {{QStringLiteral("Nextcloud")}, QStringLiteral("Nextcloud"), QStringLiteral("nextcloud"),
         {QStringLiteral("Nextcloud"), QStringLiteral("nextcloud")}},
        {{QStringLiteral("Sync")}, QStringLiteral("Sync.com"), QStringLiteral("sync"), {}},
        {{QStringLiteral("MEGAsync"), QStringLiteral("MEGA")}, QStringLiteral("MEGA"), QStringLiteral("mega"),
         {QStringLiteral("mega"), QStringLiteral("megasync")}},
        {{QStringLiteral("Proton Drive"), QStringLiteral("ProtonDrive")}, QStringLiteral("Proton Drive"),
         QStringLiteral("proton-drive"), {QStringLiteral("proton-drive")}},
    };
    return table;
}

// `row` indexes providers(), so two folders belong to the same provider when their rows are equal.
// An empty qualifier means the folder carries the bare stem.
struct ProviderMatch
{
    int row = -1;
    QString qualifier; // the account part of the folder name: "Work" in "Dropbox (Work)"
};

// Whether `rest`, what follows a provider's stem in a folder name, names an account of it:
// nothing, "-Personal", " - Acme", " (Work)" or a number ("Nextcloud2"). Anything else
// ("Boxes", "Box Office") is some other folder.
std::optional<QString> accountQualifier(const QString &rest)
{
    // An empty string, unlike no value, is a match: the folder is named exactly like the provider.
    if (rest.isEmpty())
        return QString();
    // A separator with nothing but blanks after it is refused, so "Dropbox ()" is an ordinary
    // folder.
    auto ok = [](QString q) -> std::optional<QString> {
        q = q.trimmed();
        return q.isEmpty() ? std::nullopt : std::optional<QString>(q);
    };
    if (rest.startsWith(QLatin1String(" - ")))
        return ok(rest.mid(3));
    if (rest.startsWith(QLatin1Char('-')))
        return ok(rest.mid(1));
    // For " (Work)", seven characters long, this takes four from index 2: "Work". The 3 covers the
    // blank and both brackets.
    if (rest.startsWith(QLatin1String(" (")) && rest.endsWith(QLatin1Char(')')))
        return ok(rest.mid(2, rest.size() - 3));
    // all_of is true for an empty range as well, but an empty rest has already returned above.
    if (std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return rest;
    return std::nullopt;
}

// A stem that fits but leaves an unusable rest does not end the search; the remaining stems and
// rows still get their turn. "Dropbox (Work)" gives row 1 with "Work", while "Boxes" leaves "es"
// after "Box" and ends with no match. The comparison is case-sensitive.
std::optional<ProviderMatch> matchProvider(const QString &folderName)
{
    const QList<Provider> &table = providers();
    for (int row = 0; row < table.size(); ++row) {
        for (const QString &stem : table[row].stems) {
            if (!folderName.startsWith(stem))
                continue;
            if (const auto qualifier = accountQualifier(folderName.mid(stem.size())))
                return ProviderMatch{row, *qualifier};
        }
    }
    return std::nullopt;
}

// Plain files are listed too, so cloudPlacePaths tests for a folder itself. Dot entries are
// missing because QDir::Hidden is not asked for, and a folder that does not exist gives an empty
// list.
QStringList visibleNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end()); // plain character order, not the locale's
    return names;
}


} // namespace

// Covers the same fields as the defaulted operator==, so equal places hash alike. has_value() goes
// in separately to tell a missing provider from an empty one.
size_t qHash(const Storage &storage, size_t seed)
{
    return qHashMulti(seed, storage.id, storage.name, int(storage.kind), storage.provider.value_or(QString()),
                      storage.provider.has_value());
}

std::optional<Storage::Kind> storageKindFromRaw(int raw)
{
    // Checked before the cast, which would turn a raw 1 into a Kind that has no name.
    if (raw < 0 || raw == 1 || raw > 4)
        return std::nullopt;
    return Storage::Kind(raw);
}

Storage Storage::classify(const QString &path)
{
    return StoragePlaces::shared().classify(path);
}

QString Storage::trail(const QString &itemPath) const
{
    return StoragePlaces::shared().trail(*this, itemPath);
}

QIcon Storage::icon() const
{
    return StoragePlaces::shared().icon(*this);
}

StoragePlaces::StoragePlaces(PlaceEnvironment env)
    : m_env(std::move(env))
{
}

StoragePlaces &StoragePlaces::shared()
{
    // Built on the first call, so the system environment is taken then and kept for the rest of
    // the process.
    static StoragePlaces places(PlaceEnvironment::system());
    return places;
}

Storage StoragePlaces::classify(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // Sync folders are looked for before volumes: they are folders inside the home folder, and the
    // volume lookup would class them by the disk they lie on. The home folder itself has no
    // component below it to match.
    if (clean != m_env.home && isPathInside(clean, m_env.home)) {
        // With the home folder "/home/u", "/home/u/Dropbox/a/b.txt" loses its first 8 characters
        // and the first section left is "Dropbox".
        const QString first = clean.mid(m_env.home.size() + 1).section(QLatin1Char('/'), 0, 0);
        if (matchProvider(first))
            return cloudProvider(first);
    }
    const MountTable table = m_env.mounts();
    const QString root = table.volumeRootOf(clean);
    // Paths on one volume share its root and so one cached place; volumeStorage runs when a root
    // is first met. Nothing here removes an entry, so a volume keeps the name it got then.
    const auto hit = m_volumeStorage.constFind(root);
    if (hit != m_volumeStorage.constEnd())
        return *hit;
    const Storage storage = volumeStorage(root, table);
    m_volumeStorage.insert(root, storage);
    return storage;
}

Storage StoragePlaces::volumeStorage(const QString &root, const MountTable &table) const
{
    if (root == QLatin1String("/"))
        return Storage{QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};

    const QString gvfs = table.gvfsFolder();
    // An empty gvfs folder means there are no shares to look for, so it must not reach
    // isPathInside as a parent.
    const bool isShare = !gvfs.isEmpty() && isPathInside(root, gvfs);
    if (isShare && gvfsShareScheme(itemName(root)) == QLatin1String("google-drive")) {
        // A second Google account's share is told apart by its account.
        const QStringList shares = visibleNames(gvfs).filter(QRegularExpression(QStringLiteral("^google-drive:")));
        QString name = providers().first().name;
        if (shares.size() > 1) {
            const QString share = itemName(root);
            // Each value runs up to the next comma, so the order of user and host does not matter.
            // Percent-decoding comes after the split, which keeps an encoded comma inside its
            // value: "host=work,user=a%2Cb" gives "Google Drive (a,b@work)". Without a user the
            // name stays plain.
            const QRegularExpressionMatch user = QRegularExpression(QStringLiteral("user=([^,]+)")).match(share);
            const QRegularExpressionMatch host = QRegularExpression(QStringLiteral("host=([^,]+)")).match(share);
            if (user.hasMatch()) {
                name += QStringLiteral(" (") + QUrl::fromPercentEncoding(user.captured(1).toUtf8());
                if (host.hasMatch())
                    name += QLatin1Char('@') + QUrl::fromPercentEncoding(host.captured(1).toUtf8());
                name += QLatin1Char(')');
            }
        }
        return Storage{root, name, Storage::Kind::cloud, providers().first().id};
    }
    // Shares of other gvfs schemes get here too and take their kind from the mount table like any
    // volume.
    const Storage::Kind kind = table.isNetworkVolume(root) ? Storage::Kind::network : Storage::Kind::external;
    return Storage{root, locationDisplayName(root, m_env), kind, std::nullopt};
}

Storage StoragePlaces::cloudProvider(const QString &folderName) const
{
    Storage storage;
    storage.id = m_env.home + QLatin1Char('/') + folderName;
    storage.kind = Storage::Kind::cloud;
    const auto match = matchProvider(folderName);
    if (!match) {
        // A folder of no known provider is still a cloud place, but without a provider id. It is
        // named by the part before its first dash, "Acme" for "Acme-Work"; a name made of dashes
        // alone is used whole.
        const QStringList parts = folderName.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        storage.name = parts.isEmpty() ? folderName : parts.first();
        return storage;
    }
    const Provider &provider = providers()[match->row];
    storage.name = provider.name;
    storage.provider = provider.id;
    // Read anew each time: accounts come and go.
    int accounts = 0;
    for (const QString &name : visibleNames(m_env.home)) {
        const auto other = matchProvider(name);
        accounts += other && other->row == match->row ? 1 : 0;
    }
    // The suffix appears when the home folder holds at least two matches of the same row. With
    // "Dropbox" and "Dropbox (Work)" the first has no qualifier and stays "Dropbox"; with "Dropbox
    // (Work)" alone the name is plain "Dropbox".
    if (accounts > 1 && !match->qualifier.isEmpty())
        storage.name += QStringLiteral(" (") + match->qualifier + QLatin1Char(')');
    return storage;
}

QString StoragePlaces::trail(const Storage &storage, const QString &itemPath) const
{
    QString root = storage.id;
    // Items below the home folder are shown relative to it, not to "/". The home folder itself is
    // excluded because its parent lies outside it.
    if (storage.kind == Storage::Kind::local && itemPath != m_env.home && isPathInside(itemPath, m_env.home))
        root = m_env.home;
    const QString parent = parentFolder(itemPath);
    // An item outside the place, or the place's own root folder, has no relative trail, so the
    // full parent path is shown.
    if (!isPathInside(parent, root))
        return parent;
    // For a root such as "/home/u" the remainder starts with a slash, for "/" it does not;
    // skipping empty parts makes both split alike. "/home/u/Documents/Taxes/a.pdf" gives
    // "Documents › Taxes".
    const QStringList parts = parent.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" \u203A "));
    // No parts are left when the item lies directly in the root, so the root's own label stands in
    // for a trail.
    if (storage.kind == Storage::Kind::local && root == m_env.home)
        return QStringLiteral("Home");
    return storage.name;
}

QIcon StoragePlaces::icon(const Storage &storage)
{
    // The key is the id alone, so the kind and provider of the first Storage seen with an id
    // settle its icon.
    const auto hit = m_icons.constFind(storage.id);
    if (hit != m_icons.constEnd())
        return *hit;
    QStringList names;
    switch (storage.kind) {
    case Storage::Kind::local:
        names = {QStringLiteral("computer"), QStringLiteral("drive-harddisk")};
        break;
    case Storage::Kind::cloud:
        for (const Provider &provider : providers()) {
            if (storage.provider == provider.id)
                names = provider.iconNames;
        }
        // The provider's own names stay ahead of these general ones. A cloud place without a
        // provider id matches no row and has just the general names.
        names += {QStringLiteral("folder-cloud"), QStringLiteral("folder-remote"), QStringLiteral("folder")};
        break;
    case Storage::Kind::external: {
        // Phones and cameras mounted through gvfs are recognised by the scheme in the share's
        // name; the drive names added below remain as fallbacks.
        const QString scheme = gvfsShareScheme(itemName(storage.id));
        if (scheme == QLatin1String("mtp") || scheme == QLatin1String("afc"))
            names = {QStringLiteral("phone")};
        else if (scheme == QLatin1String("gphoto2"))
            names = {QStringLiteral("camera-photo")};
        names += {QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")};
        break;
    }
    case Storage::Kind::network:
        names = {QStringLiteral("folder-remote"), QStringLiteral("network-server"), QStringLiteral("drive-harddisk")};
        break;
    }
    const QIcon icon = IconTheme::icon(names);
    m_icons.insert(storage.id, icon);
    return icon;
}

QStringList StoragePlaces::searchScopes(const Settings &settings) const
{
    QStringList scopes{m_env.home};
    if (settings.boolValue(QStringLiteral("VeltoHomeOnly"), false))
        return scopes;
    for (const QString &volume : mountedVolumes(m_env)) {
        // The root volume is not a scope, so a search does not cover the system folders outside
        // the home folder.
        if (volume != QLatin1String("/"))
            scopes.append(volume);
    }
    return scopes;
}

QStringList StoragePlaces::cloudPlacePaths() const
{
    QStringList places;
    for (const QString &name : visibleNames(m_env.home)) { // plain order, dot entries left out
        const QString path = m_env.home + QLatin1Char('/') + name;
        // The name is tested first, so the disk is asked about matching entries alone. isDir
        // follows links, which lets a linked sync folder count.
        if (matchProvider(name) && QFileInfo(path).isDir())
            places.append(path);
    }
    const QString gvfs = m_env.mounts().gvfsFolder();
    if (!gvfs.isEmpty()) {
        for (const QString &share : visibleNames(gvfs)) {
            if (gvfsShareScheme(share) == QLatin1String("google-drive"))
                places.append(gvfs + QLatin1Char('/') + share);
        }
    }
    return places;
}

Storage cloudProvider(const QString &folderName)
{
    return StoragePlaces::shared().cloudProvider(folderName);
}

QStringList searchScopes()
{
    return StoragePlaces::shared().searchScopes(Settings::shared());
}

QStringList cloudPlacePaths()
{
    return StoragePlaces::shared().cloudPlacePaths();
}

QStringList cloudStorageRoots()
{
    return cloudPlacePaths();
}
