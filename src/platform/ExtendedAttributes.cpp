/*
 * Wraps the l*xattr system calls, which act on a symbolic link itself, and turns errno into return
 * values. A missing attribute is an ordinary outcome for both reading and writing, not an error.
 */
#include "platform/ExtendedAttributes.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <sys/xattr.h>

std::optional<QByteArray> ExtendedAttributes::read(const QString &path, const char *name, int *error)
{
    // Reads errno, so it must be called directly after the failing system call, before anything
    // else can overwrite it.
    const auto failed = [error]() -> std::optional<QByteArray> {
        if (error)
            *error = errno == ENODATA ? 0 : errno;
        return std::nullopt;
    };
    if (error)
        *error = 0;
    const QByteArray encoded = FileNames::toKernel(path);
    char buffer[1024];
    ssize_t n = ::lgetxattr(encoded.constData(), name, buffer, sizeof buffer);
    // An attribute that exists but is empty returns an empty array, which differs from nullopt.
    if (n >= 0)
        return QByteArray(buffer, n);
    if (errno != ERANGE)
        return failed();
    // Longer than the stack buffer: ask for the size, then read.
    n = ::lgetxattr(encoded.constData(), name, nullptr, 0);
    if (n < 0)
        return failed();
    QByteArray value(n, Qt::Uninitialized);
    n = ::lgetxattr(encoded.constData(), name, value.data(), size_t(value.size()));
    if (n < 0)
        return failed();
    // The value may have shrunk between the two calls; if it grew instead, the second read fails
    // with ERANGE.
    value.truncate(n);
    return value;
}

int ExtendedAttributes::write(const QString &path, const char *name, const std::optional<QByteArray> &value)
{
    const QByteArray encoded = FileNames::toKernel(path);
    if (!value) {
        if (::lremovexattr(encoded.constData(), name) == 0 || errno == ENODATA)
            return 0;
        return errno;
    }
    return ::lsetxattr(encoded.constData(), name, value->constData(), size_t(value->size()), 0) == 0 ? 0 : errno;
}
