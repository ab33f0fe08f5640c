#pragma once

#include <QString>

#include <optional>

// Velto's sounds, found in the freedesktop sound theme (sound-theme-freedesktop): "Glass" after
// a long transfer, "Pop" when text went to the clipboard, "move to trash" after a drop on the
// Trash. Each maps to the theme's name for the same moment; the file is looked up in the
// "sounds" folders of the XDG data folders, in the theme's "stereo" set, Ogg before WAV.
namespace SoundTheme {

// The theme's name for a sound of Velto ("Glass" → "complete"); the name itself when it is
// one of the theme's already.
QString themeName(const QString &sound);

// The sound's file; none when no theme file exists (the sound is then silence).
std::optional<QString> file(const QString &sound);

} // namespace SoundTheme
