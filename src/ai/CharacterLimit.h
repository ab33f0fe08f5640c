#pragma once

#include <QString>

// Limits on text for the AI count characters as a person sees them (grapheme clusters): an
// emoji with its modifiers or a letter with its accent is one character, and a cut never
// splits one. Pure; any thread.

// The number of characters in `text`. O(length).
qsizetype characterCount(const QString &text);

// Whether `text` has more than `limit` characters. Looks at about 2 × limit code units
// for ordinary text, however long the text is.
bool exceedsCharacters(const QString &text, qsizetype limit);

// The first `limit` characters of `text` (all of it when it has no more). Same cost.
QString firstCharacters(const QString &text, qsizetype limit);

// No AI text is kept, sent again or shown with more than this many characters: an answer
// of many megabytes would stall every view that lays it out.
inline constexpr int maxMessageCharacters = 24000;

// `text` cut to `limit` characters, marked with "\n…(shortened)" when cut. Same cost.
QString shortenedText(const QString &text, qsizetype limit);
// The cut every AI text takes before it is kept or laid out: shortenedText at
// maxMessageCharacters.
inline QString cappedMessageText(const QString &text)
{
    return shortenedText(text, maxMessageCharacters);
}
