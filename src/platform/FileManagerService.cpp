/*
 * Publishes an object on the session bus and turns the URI lists that other programs send it into
 * Qt signals carrying local paths. start() must succeed before calls can arrive, and it leaves its
 * outcome in m_note either way. Each slot then checks the caller's user, filters the list through
 * localPaths() and emits. m_registered is set once both object and name are held, and the
 * destructor relies on it to know whether there is anything to give back.
 */
#include "platform/FileManagerService.h"

#include "platform/FileNames.h"
#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QUrl>

#include <unistd.h>

FileManagerService::FileManagerService(QObject *parent)
    : QObject(parent)
{
}

FileManagerService::~FileManagerService()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(objectPath));
    bus.unregisterService(QString::fromLatin1(serviceName));
}

bool FileManagerService::start()
{
    // Checked before sessionBus(), because that call already tries to connect.
    if (!sessionBusAdvertised()) {
        m_note = QStringLiteral("No session bus (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus): one instance "
                                "without D-Bus, no FileManager1 service.");
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_note = QStringLiteral("No session bus (%1): one instance without D-Bus, no FileManager1 service.")
                     .arg(bus.lastError().message());
        return false;
    }
    // Exported before the name is taken, so a caller that finds the name also finds the object.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots)) {
        m_note = QStringLiteral("Cannot export %1 on the session bus.").arg(QString::fromLatin1(objectPath));
        return false;
    }
    // Never queued and never taking the name from another owner.
    if (!bus.registerService(QString::fromLatin1(serviceName))) {
        // Undone here because m_registered stays false and the destructor would skip it.
        bus.unregisterObject(QString::fromLatin1(objectPath));
        m_note = QStringLiteral("%1 is served by another program: Show in Folder requests go there.")
                     .arg(QString::fromLatin1(serviceName));
        return false;
    }
    m_registered = true;
    m_note = QStringLiteral("Serving %1 on the session bus.").arg(QString::fromLatin1(serviceName));
    return true;
}

QStringList FileManagerService::localPaths(const QStringList &uris)
{
    QStringList paths;
    for (const QString &uri : uris) {
        const QUrl url(uri, QUrl::TolerantMode);
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // A host other than this one names a file elsewhere.
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
            continue;
        // The path's bytes as sent, through the same name mapping as every other path.
        const QString path = FileNames::fromPercentEncoded(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.startsWith(QLatin1Char('/')))
            paths.append(path);
    }
    return paths;
}

bool FileManagerService::callerIsSameUser()
{
    // A direct call within the process has no D-Bus message to look up.
    if (!calledFromDBus())
        return true;
    // Blocks while the bus answers; a failed lookup counts as a refusal.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::geteuid())
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Velto takes requests only from its own user."));
    return false;
}

// The signal is emitted even if every URI was dropped, so receivers must accept an empty list.
void FileManagerService::ShowFolders(const QStringList &uris, const QString &)
{
    if (callerIsSameUser())
        Q_EMIT openRequested(localPaths(uris));
}

void FileManagerService::ShowItems(const QStringList &uris, const QString &)
{
    if (callerIsSameUser())
        Q_EMIT revealRequested(localPaths(uris));
}

void FileManagerService::ShowItemProperties(const QStringList &uris, const QString &)
{
    if (callerIsSameUser())
        Q_EMIT revealRequested(localPaths(uris));
}
