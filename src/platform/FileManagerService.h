#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

// org.freedesktop.FileManager1 on the session bus, so that other programs' "Show in Folder"
// (and folders they open) reach Velto: ShowFolders opens folders, ShowItems shows each
// item selected in its folder, ShowItemProperties does the same (Velto has no properties
// window). Only local file URIs count; others are dropped.
//
// A call from a connection of another user is refused (the session bus is the user's, but
// a bus opened up to others must not steer Velto). The name is taken only when free: a
// file manager already serving it keeps it.
//
// Main thread.
class FileManagerService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    static constexpr const char *serviceName = "org.freedesktop.FileManager1";
    static constexpr const char *objectPath = "/org/freedesktop/FileManager1";

    explicit FileManagerService(QObject *parent = nullptr);
    ~FileManagerService() override;

    // Connects to the session bus, exports the object and takes the name. False when any
    // step fails; note() says why, for the trace. A bus that is not advertised (no address,
    // no $XDG_RUNTIME_DIR/bus) is not started on demand.
    bool start();
    QString note() const { return m_note; }

    // The local paths of `uris`: file URIs only, each decoded to a path; others dropped.
    static QStringList localPaths(const QStringList &uris);

public Q_SLOTS:
    // The interface's methods; `startupId` is a startup-notification token, unused here.
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItemProperties(const QStringList &uris, const QString &startupId);

Q_SIGNALS:
    // Folders (or files, to be shown in their folders) to open. Main thread.
    void openRequested(const QStringList &paths);
    // Items to show selected in their folders, folders included. Main thread.
    void revealRequested(const QStringList &paths);

private:
    bool callerIsSameUser();

    QString m_note;
    bool m_registered = false;
};
