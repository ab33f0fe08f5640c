#include "platform/UserAccounts.h"

#include "platform/FileNames.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

std::optional<QString> userHomeFolder(const QString &name)
{
    // A name with a slash or a NUL could never be a user's; a blank one is not asked for.
    const QByteArray bytes = FileNames::toKernel(name);
    if (bytes.isEmpty() || bytes.contains('/') || bytes.contains('\0'))
        return std::nullopt;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : std::size_t(16384));
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        const int error = ::getpwnam_r(bytes.constData(), &entry, buffer.data(), buffer.size(), &found);
        // A record larger than the buffer: a bigger one, up to a bound.
        if (error == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !found->pw_dir)
            return std::nullopt;
        QString home = FileNames::fromKernel(QByteArray(found->pw_dir));
        while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
            home.chop(1);
        if (!home.startsWith(QLatin1Char('/')))
            return std::nullopt;
        return home;
    }
}
