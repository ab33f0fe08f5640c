/*
 * Finds a named sound in the freedesktop theme under the standard data folders.
 */
#include "platform/SoundTheme.h"

#include <QFileInfo>
#include <QStandardPaths>

std::optional<QString> SoundTheme::file(const QString &name)
{
    // A name is a single file name of the theme, never a path.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // The extension is the outer choice: an .oga file in a later data folder wins over a .wav file
    // in an earlier one.
    for (const char *extension : {".oga", ".ogg", ".wav"}) {
        const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("sounds/freedesktop/stereo/") + name
                                                         + QLatin1String(extension));
        if (!found.isEmpty() && QFileInfo(found).isFile())
            return found;
    }
    return std::nullopt;
}
