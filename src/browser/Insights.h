#pragma once

#include "core/CancellationFlag.h"

#include <QFuture>
#include <QString>
#include <QStringList>

namespace Insights {

// Whether the text reads as a question for the assistant rather than a name to filter by:
// it ends with "?" (after trimming spaces and tabs), or it has more than two words and the
// first is a question or request word ("what", "how", "find", "show", "please" …). Words are
// read in lower case without diacritics, anything but letters and digits separating them.
// Pure; any thread.
bool isQuestion(const QString &text);

// The text's words: folded for case and diacritics, anything but letters and digits
// separating them. Pure; any thread.
QStringList words(const QString &text);

// Walks each root directly (no links followed, hidden folders skipped) and returns the paths
// of items whose names hold every word: case and accents folded, and a word of four or more
// letters may be one typo away from a word of the name. Stops at the deadline `seconds` from
// now, at `maxResults` hits, and enters a folder only while its level below the root is
// under `depthLimit`, or once `cancel` (may be null) is set. Blocking: call it off the main
// thread.
QStringList findByName(const QStringList &words, const QStringList &roots, double seconds, int maxResults,
                       bool foldersOnly, int depthLimit, const CancellationFlag *cancel = nullptr);
// The same on the thread pool.
QFuture<QStringList> findByNameAsync(const QStringList &words, const QStringList &roots, double seconds,
                                     int maxResults, bool foldersOnly, int depthLimit);

} // namespace Insights
