#pragma once

#include "platform/Descriptor.h"

#include <QString>

#include <variant>

#include <sys/stat.h>

// A file whose contents go to the assistant, opened once by its exact name (FileNames: a
// name that is not UTF-8 reaches its own file, never a look-alike) and read only through
// that open file, so what the privacy filter judged is what the readers read. Any thread;
// opening touches the disk.
class ReadableFile
{
public:
    enum class Problem {
        notFound,   // nothing at the path
        notRegular, // a folder, FIFO, device or socket: never opened for reading
        cannotOpen, // no permission, or where the open file lies cannot be told
        refused,    // private: as named, through its links, where it really lies, or a key or credential inside
    };

    // Opens `path` for reading, without blocking (a FIFO put there meanwhile never holds the
    // thread) and only when it is a regular file, then judges it: refused when
    // isPrivateResolvingSymlinks holds for the path, when isPrivatePath holds for the real
    // path of the file actually opened, or when its first bytes hold a private key or a
    // credential (holdsSecret). The name is judged before the file is opened.
    static std::variant<ReadableFile, Problem> open(const QString &path);

    int descriptor() const { return m_file.get(); }
    qint64 size() const { return qint64(m_facts.st_size); }
    // Where the kernel says the open file is, links resolved.
    const QString &realPath() const { return m_realPath; }
    // The folder of realPath().
    QString folder() const;
    // A name that reaches exactly this open file ("/proc/self/fd/N"), for readers in this
    // process that take only names; valid while this object lives.
    QString readerPath() const;
    // The file's first bytes as they were judged (secretProbeBytes, fewer when the file
    // is shorter), so a reader need not read them again.
    const QByteArray &head() const { return m_head; }

private:
    ReadableFile() = default;
    Descriptor m_file;
    struct stat m_facts = {};
    QString m_realPath;
    QByteArray m_head;
};
