/*
 * Judges a file in stages, each of which can end in a Problem: first the name and its kind, then
 * the opened descriptor's kind, real path and first bytes. Once the file is open, the checks work
 * from the descriptor and not the name. The small getters then answer from what open() stored.
 */
#include "ai/ReadableFile.h"

#include "ai/PrivacyFilter.h"
#include "platform/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where the open file `fd` really is, as the kernel names it; empty when it cannot say.
QString pathOfDescriptor(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    // readlink adds no terminating zero and cuts silently, so a length of all 4096 bytes may be a
    // cut path and counts as unknown; a pipe's target, "pipe:[...]", fails the slash test.
    if (length <= 0 || length >= target.size() || target.at(0) != '/')
        return {};
    target.truncate(length);
    return FileNames::fromKernel(target);
}

} // namespace

std::variant<ReadableFile, ReadableFile::Problem> ReadableFile::open(const QString &path)
{
    if (isPrivateResolvingSymlinks(path))
        return Problem::refused;
    const QByteArray encoded = FileNames::toKernel(path);
    struct stat named = {};
    if (::stat(encoded.constData(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Problem::notFound : Problem::cannotOpen;
    // stat follows links, so a link to a regular file passes.
    if (!S_ISREG(named.st_mode))
        return Problem::notRegular;
    ReadableFile file;
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    file.m_file = Descriptor(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.m_file.get() < 0)
        return errno == ENOENT ? Problem::notFound : Problem::cannotOpen;
    // What was opened, not what was named, decides: the name may have been replaced meanwhile.
    if (::fstat(file.m_file.get(), &file.m_facts) != 0)
        return Problem::cannotOpen;
    if (!S_ISREG(file.m_facts.st_mode))
        return Problem::notRegular;
    file.m_realPath = pathOfDescriptor(file.m_file.get());
    if (file.m_realPath.isEmpty())
        return Problem::cannotOpen;
    if (isPrivatePath(file.m_realPath))
        return Problem::refused;
    file.m_head = fileHead(file.m_file.get());
    if (holdsSecret(QByteArrayView(file.m_head)))
        return Problem::refused;
    return file;
}

QString ReadableFile::folder() const
{
    const qsizetype slash = m_realPath.lastIndexOf(QLatin1Char('/'));
    // "/home/a.txt" has its last slash at 5 and gives "/home"; "/a.txt" has it at 0, where left(0)
    // would be empty.
    return slash <= 0 ? QStringLiteral("/") : m_realPath.left(slash);
}

QString ReadableFile::readerPath() const
{
    return QStringLiteral("/proc/self/fd/") + QString::number(m_file.get());
}
