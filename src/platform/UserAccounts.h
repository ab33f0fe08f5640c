#pragma once

#include <QString>

#include <optional>

// What the system's user database says about other accounts.

// The home folder of the user called `name` (getpwnam_r), without a trailing slash; nothing
// when there is no such user or no absolute home is recorded. The database may be asked over
// the network (NSS with LDAP or SSSD): never on the main thread.
std::optional<QString> userHomeFolder(const QString &name);
