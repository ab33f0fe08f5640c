#pragma once

#include <QString>

#include <optional>

// Velto's sounds, named as the freedesktop sound theme (sound-theme-freedesktop) names them:
// "complete" after a long transfer, "message" when text went to the clipboard, "trash-empty"
// after a drop on the Trash. The file is looked up in the "sounds" folders of the XDG data
// folders, in the theme's "stereo" set, Ogg before WAV.
namespace SoundTheme {

// The sound's file; none when no theme file exists (the sound is then silence).
std::optional<QString> file(const QString &name);

} // namespace SoundTheme
