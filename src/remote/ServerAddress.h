#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Settings;

// What Connect to Server was asked to open, checked: an ssh host to browse, or a network
// share to mount. Plain value; any thread.
struct ServerRequest
{
    enum class Kind { ssh, share };

    Kind kind = Kind::share;
    // The address without its password, as it is remembered among the recent servers.
    QString address;
    // The address to mount (share), without its password.
    QUrl url;
    // ssh: "host", "user@host", or "ssh://user@host:port" when a port is given.
    QString target;
    // ssh: the folder on the host; none for the login folder.
    std::optional<QString> remotePath;
    // share: the password typed into the address or the sheet. Handed to gvfs in memory
    // through the mount operation only; never stored, never in an argument list.
    QString password;
    // Open in a new tab of the window that asked, rather than in its pane.
    bool newTab = false;
};

// Either a request or the sentence that says why the text is no server address.
struct ServerAddressCheck
{
    std::optional<ServerRequest> request;
    QString error;
};

// Spaces and tabs trimmed from both ends (line breaks stay). Without "://": "sftp://" is put
// before a host of the ssh configuration (exact match) or a text holding "@", "smb://"
// before anything else.
QString completedServerAddress(const QString &typed, const QStringList &sshHosts);

// The completed address checked: it must parse with a host; a host or user name beginning
// with "-" is refused (a program would read it as an option); sftp and ssh become ssh
// requests, smb, afp, nfs, ftp, ftps, dav and davs (http and https as dav and davs) share
// requests; any other scheme is refused.
ServerAddressCheck checkServerAddress(const QString &typed, const QStringList &sshHosts);

// The address with any password removed; the text itself when it is no URL.
QString withoutPassword(const QString &address);

// "recentServers": one string, the addresses newest first joined by line feeds.
inline constexpr int maxRecentServers = 8;   // stored
inline constexpr int shownRecentServers = 5; // listed in the sheet

// The stored addresses, newest first, empty pieces dropped.
QStringList recentServers(const Settings &settings);
// Puts the address (its password removed) first, drops its older entries and keeps the
// newest eight. Main thread.
void rememberServer(const QString &address, Settings &settings);
