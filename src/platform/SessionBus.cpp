/*
 * Decides from the environment and at most one stat call, without connecting; an address that is
 * set but empty counts as unset.
 */
#include "platform/SessionBus.h"

#include "platform/FileNames.h"

#include <QString>

#include <sys/stat.h>

bool sessionBusAdvertised()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    return !runtime.isEmpty() && ::stat(FileNames::toKernel(runtime + QStringLiteral("/bus")).constData(), &st) == 0
           && S_ISSOCK(st.st_mode);
}
