/*
 * Answers what the context menus need to know while they are built, and keeps earlier answers so
 * that a later menu need not ask again. Application lists are queried on first use and stored,
 * while the ssh aliases come from a worker's future that a later call collects. The constructor
 * starts the first of these reads.
 */
#include "shell/MenuDataCache.h"

#include "core/FileItem.h"
#include "remote/SshConfigHosts.h"

#include <QMimeDatabase>
#include <QtConcurrentRun>

MenuDataCache::MenuDataCache(FileOpener &opener, QString sshConfigPath)
    : m_opener(opener)
    , m_sshConfig(std::move(sshConfigPath))
{
    readHosts();
}

MenuDataCache &MenuDataCache::shared()
{
    static MenuDataCache cache(FileOpener::system());
    return cache;
}

QString MenuDataCache::contentType(const QString &path, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("inode/directory");
    static const QMimeDatabase database;
    const QString name = path.section(QLatin1Char('/'), -1);
    return database.mimeTypeForFile(name.toLower(), QMimeDatabase::MatchExtension).name();
}

QString MenuDataCache::contentType(const FileItem &item)
{
    return contentType(item.path(), item.isDirectory && !item.isSymlink);
}

QList<DesktopApplication> MenuDataCache::openWithApps(const QString &contentType)
{
    const auto found = m_apps.constFind(contentType);
    if (found != m_apps.constEnd())
        return *found;
    QList<DesktopApplication> apps = m_opener.applicationsFor(contentType);
    if (apps.size() > maxApplications)
        apps.resize(maxApplications);
    // An empty list is stored too, so a type without applications is not queried again.
    m_apps.insert(contentType, apps);
    return apps;
}

QList<DesktopApplication> MenuDataCache::allApplications()
{
    if (!m_allAppsRead) {
        m_allApps = m_opener.allApplications();
        m_allAppsRead = true;
    }
    return m_allApps;
}

QStringList MenuDataCache::sshHosts()
{
    // Collect before restarting: readHosts() replaces m_hostRead, and a finished result not yet
    // copied would be lost. While a read is still running, neither branch runs and the older list
    // is returned.
    if (m_hostRead.isValid() && m_hostRead.isFinished())
        m_hosts = m_hostRead.result();
    if (!m_hostRead.isValid() || m_hostRead.isFinished())
        readHosts();
    return m_hosts;
}

void MenuDataCache::readHosts()
{
    // A home folder on a slow mount must not stall the menu: the file is read on a worker.
    m_hostRead = QtConcurrent::run([path = m_sshConfig] { return sshConfigHosts(path); });
}
