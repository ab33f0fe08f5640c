#include "platform/SoundTheme.h"

#include <QFileInfo>
#include <QStandardPaths>

QString SoundTheme::themeName(const QString &sound)
{
    if (sound == QLatin1String("Glass"))
        return QStringLiteral("complete");
    if (sound == QLatin1String("Pop"))
        return QStringLiteral("message");
    if (sound == QLatin1String("move to trash"))
        return QStringLiteral("trash-empty");
    return sound;
}

std::optional<QString> SoundTheme::file(const QString &sound)
{
    const QString name = themeName(sound);
    // A name is a single file name of the theme, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    for (const char *extension : {".oga", ".ogg", ".wav"}) {
        const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("sounds/freedesktop/stereo/") + name
                                                         + QLatin1String(extension));
        if (!found.isEmpty() && QFileInfo(found).isFile())
            return found;
    }
    return std::nullopt;
}
