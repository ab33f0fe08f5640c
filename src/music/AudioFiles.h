#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which files the music player queues from a folder, and in which order. The audio test
// itself is the browser's isAudioFile (browser/BrowserState.h), the one the open actions and
// the item menus use too.

// The audio files directly in `folder` (one level), in play order (sortTrackPaths). Left
// out: names beginning with "." and other hidden entries, files that fail the audio test,
// and anything that is not a regular file (a folder named like an audio file); a link counts
// when it leads to a regular file. A folder that cannot be listed gives an empty list.
// Blocking (one listing, one stat per link): call it off the main thread.
QStringList audioFilesInFolder(const QString &folder);

// Orders paths by file name (the last component, extension included): names that do not
// start with a number first, then names that do (a digit of any script, a fraction such as
// ½, a numeral); each group in the desktop's name order (case-insensitive, numbers inside
// names by value). So "a.mp3", "2 b.m4a", "10 c.wav" stay in this order. Stable. Any thread.
void sortTrackPaths(QStringList &paths);

// Where `start` stands in `paths` (a folder's expansion): the first path equal to it once
// both are standardized, else the first equal once both have their links resolved; none when
// neither finds it. Blocking when links are resolved: off the main thread.
std::optional<qint64> startPosition(const QStringList &paths, const QString &start);
