#pragma once

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real OpenSSH server on 127.0.0.1 for one test program (tests/support/sshd.sh), run as the
// user running the tests, with a throw-away host key and client key. While it lives, its
// client wrapper is first on PATH, so every ssh that Velto starts (found with findTool)
// reaches it: through the alias "velto-test" or "ssh://USER@127.0.0.1:PORT". The server side's
// HOME is a folder of its own. The server dies with the test program, even when it crashes.
//
// Main thread. Tests skip with skipReason() when no server can run here.
class SshServer
{
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    bool isRunning() const { return m_server != nullptr; }
    // Why no server runs (a sentence); empty while it runs.
    const QString &skipReason() const { return m_skipReason; }

    QString alias() const { return QStringLiteral("velto-test"); }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    // "ssh://USER@127.0.0.1:PORT": a target with user and port in it.
    QString urlTarget() const;
    // The server side's home folder (a local folder: the server runs here).
    QString remoteHome() const { return m_folder.path() + QStringLiteral("/home"); }
    QString folder() const { return m_folder.path(); }
    QString knownHostsFile() const { return m_folder.path() + QStringLiteral("/known_hosts"); }
    // The host key line as ssh-keyscan gives it: "TYPE BASE64".
    QByteArray hostKey() const;
    // The lines sshd logged so far (for failure messages).
    QByteArray log() const;

    // What the server's login files do for every command (~/.bashrc, which bash reads for a
    // command from sshd, and ~/.zshenv): `chatty` prints text on both streams before the
    // command and after it, with NULs, tabs and line feeds that look like the records of a
    // listing; `exits` also ends the shell there, so the command never runs, and `fails` ends it
    // with status 3. Quiet: no such
    // files. Returns whether the server's shell now does so (false: it reads neither file).
    enum class Login { quiet, chatty, exits, fails };
    bool setLogin(Login login);
    // The text a chatty login prints before the command (standard output).
    static QByteArray loginText();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ChildProcess> m_server;
    QString m_skipReason;
    int m_port = 0;
    QString m_user;
    QByteArray m_oldPath;
};

// Skips the running test when the server is not running, saying why.
#define REQUIRE_SSHD(server) \
    do { \
        if (!(server).isRunning()) \
            QSKIP(qPrintable((server).skipReason())); \
    } while (false)
