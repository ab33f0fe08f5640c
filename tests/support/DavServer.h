#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real WebDAV server on 127.0.0.1 for one test program: rclone serving a folder of its own
// with a user and a password. Running it is not enough to mount it: gvfs needs a session
// bus, so skipReason() also says when the test program runs without one (tests that mount
// run with SESSION_BUS). Main thread.
class DavServer
{
public:
    // `user` empty: a server anyone may use.
    explicit DavServer(const QString &user = QStringLiteral("alice"), const QString &password = QStringLiteral("s3cret pass"));
    ~DavServer();
    DavServer(const DavServer &) = delete;
    DavServer &operator=(const DavServer &) = delete;

    bool isRunning() const { return m_server != nullptr; }
    const QString &skipReason() const { return m_skipReason; }

    int port() const { return m_port; }
    const QString &user() const { return m_user; }
    const QString &password() const { return m_password; }
    // The folder it serves.
    QString folder() const { return m_folder.path() + QStringLiteral("/served"); }
    // "dav://127.0.0.1:PORT/", with "USER@" when `withUser`.
    QString address(bool withUser) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ChildProcess> m_server;
    QString m_skipReason;
    QString m_user;
    QString m_password;
    int m_port = 0;
};

// Skips the running test when the server is not running or gvfs cannot mount it, saying why.
#define REQUIRE_DAV(server) \
    do { \
        if (!(server).isRunning()) \
            QSKIP(qPrintable((server).skipReason())); \
    } while (false)
