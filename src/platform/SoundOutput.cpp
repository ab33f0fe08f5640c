/*
 * Asks Qt Multimedia whether any sound output exists and words the refusal.
 */
#include "platform/SoundOutput.h"

#include "platform/MediaBackend.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace SoundOutput {

QString noDeviceText()
{
    return QStringLiteral("This computer has no sound output device.");
}

std::optional<QString> unavailableReason()
{
    MediaBackend::choose();
    // Without a default device, one listed device is still enough.
    if (QMediaDevices::defaultAudioOutput().isNull() && QMediaDevices::audioOutputs().isEmpty())
        return noDeviceText();
    return std::nullopt;
}

} // namespace SoundOutput
