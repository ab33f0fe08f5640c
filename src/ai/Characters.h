#pragma once

#include <QString>

// Lengths the assistant states in user-perceived characters (grapheme clusters): a cut
// never splits an accented letter, an emoji or a surrogate pair. Pure; any thread.

// How many user-perceived characters `text` holds. O(n).
qsizetype characterCount(const QString &text);

// The first `count` user-perceived characters of `text` (all of it when it holds no more);
// `cut`, when given, tells whether anything was left out. O(n) up to the cut.
QString firstCharacters(const QString &text, qsizetype count, bool *cut = nullptr);
