#include "app/QuarnMigration.h"

#include "platform/FileNames.h"
#include "platform/Settings.h"

#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString migratedKey = QStringLiteral("migratedFromQuarn");
constexpr qint64 maxQuarnFileBytes = 4 * 1024 * 1024;

// A settings file someone else planted (or a link to one) is not ours to read.
bool isReadableOwnFile(const QString &path)
{
    struct stat st;
    if (::lstat(FileNames::toKernel(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= maxQuarnFileBytes;
}

} // namespace

bool isMigratedQuarnKey(const QString &key)
{
    return !key.startsWith(QLatin1String("NS")) && !key.startsWith(QLatin1String("Quarn"));
}

int migrateQuarnSettings(Settings &settings, const QString &quarnFile)
{
    if (settings.boolValue(migratedKey, false))
        return 0;
    int copied = 0;
    if (isReadableOwnFile(quarnFile)) {
        const QSettings quarn(quarnFile, QSettings::IniFormat);
        const QStringList keys = quarn.allKeys();
        for (const QString &key : keys) {
            if (!isMigratedQuarnKey(key))
                continue;
            settings.setValue(key, quarn.value(key));
            ++copied;
        }
    }
    settings.setBool(migratedKey, true);
    settings.sync();
    return copied;
}
