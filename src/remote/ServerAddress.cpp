/*
 * Turns text typed as a server address into a checked request, and keeps the short list of recent
 * servers in the settings. checkServerAddress first completes the text with a scheme, refuses
 * names that begin with a dash, then splits by scheme into an ssh target or a share URL. For a
 * share, the password travels in its own field of the request, while the address and the URL are
 * carried without it. Addresses go through the same password removal before they join the recent
 * list.
 */
#include "remote/ServerAddress.h"

#include "core/TextFolding.h"
#include "platform/Settings.h"
#include "remote/RemoteShell.h"

namespace {

const QString recentServersKey = QStringLiteral("recentServers");

// The gio scheme of a share address; empty when Velto does not mount that kind.
QString shareScheme(const QString &scheme)
{
    if (scheme == u"http")
        return QStringLiteral("dav");
    if (scheme == u"https")
        return QStringLiteral("davs");
    static const QStringList shares = {QStringLiteral("smb"), QStringLiteral("afp"), QStringLiteral("nfs"),
                                       QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("dav"),
                                       QStringLiteral("davs")};
    // The comparison is case-sensitive, so the caller lowers the scheme first. An unknown scheme
    // gives an empty string, which the caller turns into its refusal.
    return shares.contains(scheme) ? scheme : QString();
}

} // namespace

QString completedServerAddress(const QString &typed, const QStringList &sshHosts)
{
    const QString text = trimmedSpacesAndTabs(typed);
    if (text.contains(QLatin1String("://")))
        return text;
    if (sshHosts.contains(text) || text.contains(u'@'))
        return QStringLiteral("sftp://") + text;
    return QStringLiteral("smb://") + text;
}

ServerAddressCheck checkServerAddress(const QString &typed, const QStringList &sshHosts)
{
    const QString text = completedServerAddress(typed, sshHosts);
    // Looked at as typed too: a name the URL parser rejects must still not pass as an option.
    const QString authority = text.mid(text.indexOf(QLatin1String("://")) + 3).section(u'/', 0, 0);
    // The last “@” parts user from host: “a@b@nas:22” gives “nas:22” and “a@b”. A port or password
    // may still hang on, as only the first character is looked at.
    const QString typedHost = authority.section(u'@', -1);
    const QString typedUser = authority.contains(u'@') ? authority.section(u'@', 0, -2) : QString();
    const QUrl parsed(text, QUrl::StrictMode);
    if (typedHost.startsWith(u'-') || typedUser.startsWith(u'-') || parsed.host().startsWith(u'-')
        || parsed.userName().startsWith(u'-'))
        return {std::nullopt, QStringLiteral("A server or user name can't begin with “-”.")};
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {std::nullopt, QStringLiteral("That doesn't look like a server address.")};

    ServerRequest request;
    request.address = withoutPassword(text);
    request.password = parsed.password();
    QUrl url = parsed;
    url.setPassword(QString());
    const QString scheme = url.scheme().toLower();
    if (scheme == u"sftp" || scheme == u"ssh") {
        request.kind = ServerRequest::Kind::ssh;
        const std::optional<SshTarget> target = sshTarget(url);
        request.target = target->target;
        request.remotePath = target->path;
        // A password in an ssh address goes nowhere: ssh asks for it itself.
        request.password.clear();
        request.url = url;
        return {request, {}};
    }
    const QString share = shareScheme(scheme);
    if (share.isEmpty())
        return {std::nullopt, QStringLiteral("Velto can't connect to “") + scheme + QStringLiteral("” servers.")};
    url.setScheme(share);
    request.kind = ServerRequest::Kind::share;
    request.url = url;
    return {request, {}};
}

QString withoutPassword(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    // Without a password the text comes back as it was, not respelled by QUrl.
    if (!url.isValid() || url.password().isEmpty())
        return address;
    url.setPassword(QString());
    const QString text = url.toString();
    return text.isEmpty() ? address : text;
}

QStringList recentServers(const Settings &settings)
{
    return settings.stringValue(recentServersKey).split(u'\n', Qt::SkipEmptyParts);
}

void rememberServer(const QString &address, Settings &settings)
{
    const QString entry = withoutPassword(address);
    QStringList list = recentServers(settings);
    // Removing before prepending moves a known address to the front instead of listing it twice.
    // With eight stored, a ninth pushes out the last.
    list.removeAll(entry);
    list.prepend(entry);
    if (list.size() > maxRecentServers)
        list.resize(maxRecentServers);
    settings.setString(recentServersKey, list.join(u'\n'));
}
