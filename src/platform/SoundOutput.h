#pragma once

#include <QString>

#include <optional>

// Whether this computer can make a sound: a sound output device exists (the desktop's sound
// server lists one). Qt's FFmpeg backend crashes in its audio thread when a QAudioOutput is
// made without a device, so every player asks here before it makes one, and without a
// device shows the reason in place of playing.
namespace SoundOutput {

// The sentence shown in place of playing when there is no device; none when there is one.
// Asks the desktop's sound server afresh each time (a headset may be plugged in meanwhile);
// the first call may take a moment to connect. Main thread.
std::optional<QString> unavailableReason();

// The sentence itself, for the places that show it.
QString noDeviceText();

} // namespace SoundOutput
