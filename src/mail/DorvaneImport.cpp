/*
 * Locates Dorvane's account list and web profiles, pairs its accounts with the own ones and copies
 * sign-ins across. The steps feed one another: readDorvaneAccounts gives the list that
 * matchDorvaneAccounts pairs with the own accounts, and copyDorvaneSignIns turns each pair of ids
 * into a source and a target folder through storeFolder. Whether a profile counts as signed in is
 * decided by its cookies file alone. Nothing is kept in memory between calls, and Dorvane's files
 * are only read.
 */
#include "mail/DorvaneImport.h"

#include "fileops/TreeManifest.h"
#include "platform/FileCopier.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace DorvaneImport {

namespace {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Far beyond any account list; a larger file is not read.
constexpr qint64 maxAccountsFileBytes = 4 * 1024 * 1024;

} // namespace

QString accountsFile()
{
    return dataHome() + QLatin1String("/Dorvane/accounts.json");
}

QString websiteDataRoot()
{
    return dataHome() + QLatin1String("/Dorvane/WebsiteDataStore");
}

QString ownWebsiteDataRoot()
{
    return Paths::dataFolder() + QLatin1String("/WebsiteDataStore");
}

QString storeFolder(const QString &root, const QUuid &id)
{
    return root + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toLower();
}

QStringList signInItems()
{
    // A QtWebEngine profile's stored state: cookies, web storage, databases, service
    // workers, HSTS and remembered alternative services. "GPUCache", "Code Cache" and the
    // HTTP cache stay behind.
    return {cookiesFile(),
            QStringLiteral("Cookies-journal"),
            QStringLiteral("Local Storage"),
            QStringLiteral("Session Storage"),
            QStringLiteral("IndexedDB"),
            QStringLiteral("databases"),
            QStringLiteral("File System"),
            QStringLiteral("Service Worker"),
            QStringLiteral("QuotaManager"),
            QStringLiteral("QuotaManager-journal"),
            QStringLiteral("TransportSecurity"),
            QStringLiteral("Network Persistent State"),
            QStringLiteral("MediaDeviceSalts"),
            QStringLiteral("MediaDeviceSalts-journal")};
}

QString cookiesFile()
{
    return QStringLiteral("Cookies");
}

QList<MailAccount> readDorvaneAccounts(const QString &file)
{
    const OwnFileRead read = readOwnFile(file, maxAccountsFileBytes);
    if (!read.contents)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*read.contents, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    // One entry that is not an object rejects the whole file as having another shape, before any
    // account is built; an object that fromDorvaneEntry turns down costs only itself.
    for (const QJsonValue &value : array)
        if (!value.isObject())
            return {};
    QList<MailAccount> accounts;
    for (const QJsonValue &value : array)
        if (std::optional<MailAccount> account = MailAccount::fromDorvaneEntry(value))
            accounts.append(*account);
    return accounts;
}

QList<AccountPair> matchDorvaneAccounts(const QList<MailAccount> &own, const QList<MailAccount> &dorvane)
{
    QList<AccountPair> pairs;
    for (const MailAccount &mine : own) {
        const MailAccount *match = nullptr;
        // The ids are searched through the whole list first, so a matching id far down beats an
        // equal name and address near the top.
        for (const MailAccount &theirs : dorvane)
            if (theirs.id == mine.id) {
                match = &theirs;
                break;
            }
        if (!match)
            for (const MailAccount &theirs : dorvane)
                if (theirs.name == mine.name && theirs.url == mine.url) {
                    match = &theirs;
                    break;
                }
        if (match)
            pairs.append({mine.id, match->id});
    }
    return pairs;
}

bool hasSignInCookies(const QString &folder)
{
    const QFileInfo cookies(folder + QLatin1Char('/') + cookiesFile());
    // isFile and size look through a link, so a link is refused by its own test.
    return cookies.isFile() && !cookies.isSymLink() && cookies.size() > 0;
}

QList<QUuid> copyDorvaneSignIns(const QList<AccountPair> &pairs, const QString &dorvaneRoot, const QString &ownRoot)
{
    QList<QUuid> copied;
    for (const AccountPair &pair : pairs) {
        const QString source = storeFolder(dorvaneRoot, pair.second);
        const QString target = storeFolder(ownRoot, pair.first);
        if (!hasSignInCookies(source) || hasSignInCookies(target))
            continue;
        QDir().mkpath(target);
        bool failed = false;
        for (const QString &item : signInItems()) {
            const QString from = source + QLatin1Char('/') + item;
            // Missing items are normal: a profile need not hold everything on the list, so this is
            // no failure.
            if (!existsOnDisk(from))
                continue;
            const QString to = target + QLatin1Char('/') + item;
            // The target held no sign-in when this pair began, so what lies here is a leftover; it
            // goes first, so that the copy finds its place free.
            removeItemQuietly(to);
            // A failure does not stop the loop: the remaining items are still tried, but the
            // account is not reported as brought over.
            if (FileCopier::copyItem(from, to).failed())
                failed = true;
        }
        if (!failed && hasSignInCookies(target))
            copied.append(pair.first);
    }
    return copied;
}

QString broughtOverTitle(int count)
{
    // A count of 1 gives "1 mail sign-in", 3 gives "3 mail sign-ins".
    return QStringLiteral("Brought over %1 mail sign-in%2 from Dorvane")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace DorvaneImport
