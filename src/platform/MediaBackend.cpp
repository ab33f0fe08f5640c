/*
 * Picks the QtMultimedia backend through this process's environment.
 */
#include "platform/MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

namespace MediaBackend {

void choose()
{
    // A variable set but empty also becomes ffmpeg.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}

} // namespace MediaBackend
