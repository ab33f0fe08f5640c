#pragma once

#include <QString>

class Settings;

// The one-time copy of the earlier product Quarn's settings (~/.config/Quarn/Quarn.conf) into
// Velto's. Runs while "migratedFromQuarn" is false: every key that begins neither with "NS"
// nor with "Quarn" (case-sensitive) is copied with its value as it is, replacing Velto's
// value; then "migratedFromQuarn" becomes true, copied or not, so it never runs again.
// Nothing is removed from Quarn's file. A file that is missing, not a regular file, not the
// user's own or larger than 4 MiB is not read. Returns the number of keys copied.
// Main thread, before the first window.
int migrateQuarnSettings(Settings &settings, const QString &quarnFile);

// Whether a key of Quarn's settings is copied.
bool isMigratedQuarnKey(const QString &key);
