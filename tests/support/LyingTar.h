#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <sys/types.h>

class SshServer;

// Makes the real sshd of SshServer lie about what it packs: while it lives, a client `ssh`
// first on PATH puts a folder of its own first on the server's PATH, whose `tar` sends the
// archive last given to send() (written with libarchive, names as given, nothing cleaned) or,
// after packForReal(), runs the real tar. Main thread; one at a time.
class LyingTar
{
public:
    struct Member
    {
        QByteArray path;
        mode_t type = 0100000; // AE_IFREG
        QByteArray content;    // regular files
        QByteArray linkTarget; // symbolic links (AE_IFLNK) and hard links (`hardLink`)
        bool hardLink = false;
        int mode = 0644;
    };

    explicit LyingTar(const SshServer &server);
    ~LyingTar();
    LyingTar(const LyingTar &) = delete;
    LyingTar &operator=(const LyingTar &) = delete;

    bool isReady() const { return m_ready; }
    // From now on the server's tar sends these members as a GNU tar stream.
    bool send(const QList<Member> &members);
    // From now on the server's tar is the real one.
    bool packForReal();

private:
    QTemporaryDir m_folder;
    QByteArray m_oldPath;
    bool m_ready = false;
};
