#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running Velto per user: the first process listens on a local socket in the user's
// runtime folder; a later one hands its paths to it and ends.
//
// Trust: the folder must be a real folder (no link) owned by this user with no access for
// anyone else, else no socket is made or used there and the process runs alone. Both ends
// also check the other's uid (SO_PEERCRED) and drop a peer of another user unheard.
//
// Wire: the client writes one JSON line {"velto": 1, "paths": [...]} (at most maxMessage
// bytes), the server answers "ok\n" once it has taken the paths. Paths travel as given; the
// sender makes them absolute.
//
// Main thread. start() blocks for at most a few seconds (only while another instance is
// answering), before any window exists.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        primary,    // listening: later processes hand their paths here
        handedOver, // a running instance took the paths; this process should end
        alone,      // neither (no private folder, no answer); note() says why
    };

    static constexpr qint64 maxMessage = 1 << 20;

    // `folder`: where the socket and its lock live; empty means the user's runtime folder.
    explicit InstanceChannel(const QString &folder = {}, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Hands `paths` to a running instance, else starts listening. Call once.
    Role start(const QStringList &paths);
    // Why the role is what it is, one sentence for the trace.
    QString note() const { return m_note; }
    QString socketPath() const;

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's private fallback), when it is
    // private to this user; else empty, with `problem` saying why.
    static QString runtimeFolder(QString *problem = nullptr);
    // Whether `path` is a folder, not a link, owned by the effective user, with no group or
    // other permission bits; else `problem` says why.
    static bool isPrivateFolder(const QString &path, QString *problem = nullptr);
    // Whether the process at the other end of the connected Unix socket `fd` runs as the
    // effective user of this one.
    static bool peerIsSameUser(qintptr fd);

Q_SIGNALS:
    // A later process handed these paths over (the primary only). Main thread.
    void pathsReceived(const QStringList &paths);

private:
    enum class HandOver { delivered, nobodyListens, refused };
    HandOver handOver(const QStringList &paths);
    bool listen();
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_folder;
    QString m_note;
    QLocalServer *m_server = nullptr; // child
};
