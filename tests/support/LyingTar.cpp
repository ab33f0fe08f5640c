/*
 * Puts two scripts in a temporary folder and steers PATH to them. The client's ssh rewrites its
 * last argument so that the server looks for tar in this folder first, then runs the server's own
 * ssh wrapper by full path. send() and packForReal() only replace the server's tar script, so a
 * switch needs no change to PATH or the ssh script. An object has to go before the SshServer it
 * was built on, since each puts back the PATH it found.
 */
#include "LyingTar.h"

#include "SshServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    // write() may only have filled QFile's buffer; closing puts the text on disk and ends the
    // write access, without which running the script could fail as "text file busy".
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

} // namespace

LyingTar::LyingTar(const SshServer &server)
{
    const QString client = m_folder.path() + QStringLiteral("/client");
    const QString onServer = m_folder.path() + QStringLiteral("/server");
    if (!m_folder.isValid() || !QDir().mkpath(client) || !QDir().mkpath(onServer))
        return;
    // The remote command is ssh's last argument: the server's PATH is set before it runs.
    const QByteArray ssh = "#!/bin/bash\nlast=\"${!#}\"\nset -- \"${@:1:$#-1}\" \"PATH='" + QFile::encodeName(onServer)
        + "':\\$PATH; export PATH; $last\"\nexec '" + QFile::encodeName(server.folder()) + "/bin/ssh' \"$@\"\n";
    // A working tar is in place before PATH changes. On an early return m_ready stays false, so
    // the destructor leaves PATH alone.
    if (!writeScript(client + QStringLiteral("/ssh"), ssh) || !packForReal())
        return;
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(client) + ':' + m_oldPath);
    m_ready = true;
}

LyingTar::~LyingTar()
{
    if (m_ready)
        qputenv("PATH", m_oldPath);
}

bool LyingTar::send(const QList<Member> &members)
{
    const QByteArray stream = QFile::encodeName(m_folder.path() + QStringLiteral("/stream.tar"));
    struct archive *a = archive_write_new();
    archive_write_set_format_gnutar(a);
    if (archive_write_open_filename(a, stream.constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    for (const Member &member : members) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, member.path.constData());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.mode);
        archive_entry_set_mtime(entry, 1'700'000'000, 0);
        if (member.hardLink)
            archive_entry_copy_hardlink(entry, member.linkTarget.constData());
        else if (member.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, member.linkTarget.constData());
        if (member.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // A hard link keeps the regular file type but carries no data of its own, so it gets
        // neither a size here nor content below.
        if (member.type == AE_IFREG && !member.hardLink)
            archive_entry_set_size(entry, member.content.size());
        archive_write_header(a, entry);
        if (member.type == AE_IFREG && !member.hardLink && !member.content.isEmpty())
            archive_write_data(a, member.content.constData(), size_t(member.content.size()));
        archive_entry_free(entry);
    }
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    // The script is switched only once the archive closed without error, which includes writing
    // its end.
    return ok
        && writeScript(m_folder.path() + QStringLiteral("/server/tar"), "#!/bin/sh\nexec cat '" + stream + "'\n");
}

bool LyingTar::packForReal()
{
    // The full path goes into the script: a bare "tar" there would find the script itself, first
    // on the server's PATH.
    const QString tar = QStandardPaths::findExecutable(QStringLiteral("tar"));
    return !tar.isEmpty()
        && writeScript(m_folder.path() + QStringLiteral("/server/tar"),
                       "#!/bin/sh\nexec '" + QFile::encodeName(tar) + "' \"$@\"\n");
}
