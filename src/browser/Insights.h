#pragma once

#include "core/CancellationFlag.h"

#include <QFuture>
#include <QString>
#include <QStringList>

namespace Insights {

// The prefix that makes the search field search whatever follows; its alias is accepted
// from habit, any letter case, and is never shown.
inline constexpr QLatin1String searchPrefix{"search:"};
inline constexpr QLatin1String searchPrefixAlias{"spotlight:"};

// Whether the text reads as a question for the assistant rather than a name to filter by:
// it ends with "?" (after trimming spaces and tabs), or it has more than two words and the
// first is a question or request word ("what", "how", "find", "show", "please" …). Words are
// read in lower case without diacritics, anything but letters and digits separating them.
// Pure; any thread.
bool isQuestion(const QString &text);

// The text in lower case without diacritics, every run of characters that are not letters
// or digits turned into one space, no space at either end: "Café — Déjà vu!" gives
// "cafe deja vu". Pure; any thread.
QString normalize(const QString &text);

// The words of normalize(text), in order. Pure; any thread.
QStringList words(const QString &text);

// The Levenshtein distance over characters (code points: normalised words carry no marks).
int editDistance(const QString &a, const QString &b);

// Whether a typed word stands for a known one despite a small slip: equal; else, when both
// have four or more characters, one begins with the other, or they are one edit apart (two
// when the longer has eight or more characters).
bool wordsMatch(const QString &a, const QString &b);
// Some member of `words` matches `word`.
bool fuzzyContains(const QStringList &words, const QString &word);
// Every word of `wanted` is fuzzily contained in `words`; true for an empty `wanted`.
bool allWordsFound(const QStringList &wanted, const QStringList &words);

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
