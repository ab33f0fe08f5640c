#pragma once

#include "platform/FileOpener.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct FileItem;

// The facts behind the context menus that cost a query each: the applications that open a
// kind of item (one GIO query per content type and process; at most 12 kept, the default
// first) and the host aliases of ~/.ssh/config (read on a worker; a menu shows the list
// read last and asks for a fresh one, so an edit shows at the next menu).
//
// Only grows: an application installed while Velto runs shows after a restart. Main thread.
class MenuDataCache
{
public:
    explicit MenuDataCache(FileOpener &opener, QString sshConfigPath = QString());

    static constexpr int maxApplications = 12;

    // The content type GIO is asked about for an item: "inode/directory" for a real folder
    // (a link to a folder is a file here), else the type of the lower-cased extension (by
    // name only: nothing is read), "application/octet-stream" when it has none.
    static QString contentType(const FileItem &item);
    static QString contentType(const QString &path, bool isDirectory);

    QList<DesktopApplication> openWithApps(const QString &contentType);
    QList<DesktopApplication> allApplications();

    // The aliases read last (empty before the first read has come back) and a new read.
    QStringList sshHosts();
    // The read started by the last sshHosts() call or the constructor.
    QFuture<QStringList> pendingHosts() const { return m_hostRead; }

    static MenuDataCache &shared();

private:
    void readHosts();

    FileOpener &m_opener;
    QString m_sshConfig;
    QHash<QString, QList<DesktopApplication>> m_apps;
    QList<DesktopApplication> m_allApps;
    bool m_allAppsRead = false;
    QStringList m_hosts;
    QFuture<QStringList> m_hostRead;
};
