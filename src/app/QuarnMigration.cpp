/*
 * Copies settings from an INI file once: a stored flag ends later calls early, the file's
 * ownership and size are checked before QSettings parses it, and a prefix filter picks the keys.
 */
#include "app/QuarnMigration.h"

#include "platform/OwnFiles.h"
#include "platform/Settings.h"

#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString migratedKey = QStringLiteral("migratedFromQuarn");
constexpr qint64 maxQuarnFileBytes = 4 * 1024 * 1024;

// A settings file someone else planted (or a link to one, or a FIFO) is not ours to read.
bool isReadableOwnFile(const QString &path)
{
    const OwnFileOpen file = openOwnFile(path, O_RDONLY);
    struct stat st {};
    return file.isOpen() && ::fstat(file.fd.get(), &st) == 0 && st.st_size <= maxQuarnFileBytes;
}

} // namespace

bool isMigratedQuarnKey(const QString &key)
{
    // Grouped keys arrive as "group/name", so only the start of the whole path counts: "NSx" is
    // left out, "view/NSx" is copied.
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
    // Set after the loop, so a copied key of this same name cannot leave it false.
    settings.setBool(migratedKey, true);
    settings.sync();
    return copied;
}
