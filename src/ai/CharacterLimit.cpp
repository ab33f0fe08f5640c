#include "ai/CharacterLimit.h"

#include <QTextBoundaryFinder>

#include <optional>

namespace {

// The code-unit position after the first `limit` characters of `text`, counted within
// its first `span` code units; -1 when there are no more than `limit` characters.
// Nothing when the span was too short to tell.
std::optional<qsizetype> endWithin(const QString &text, qsizetype limit, qsizetype span)
{
    const bool whole = span >= text.size();
    // The boundary search reads everything it is given, so it gets only the span.
    const QString part = whole ? text : text.left(span);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part);
    qsizetype count = 0;
    while (count < limit && graphemes.toNextBoundary() >= 0)
        ++count;
    if (count == limit && graphemes.position() < part.size())
        return graphemes.position();
    if (whole)
        return -1;
    return std::nullopt; // the span ended first, or its end cut a character in two
}

// The code-unit position after the first `limit` characters, or -1 when the text has no
// more than `limit` of them.
qsizetype endOfCharacters(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return -1; // never more characters than code units
    if (const auto end = endWithin(text, limit, 2 * limit + 16))
        return *end;
    return *endWithin(text, limit, text.size());
}

} // namespace

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool exceedsCharacters(const QString &text, qsizetype limit)
{
    return endOfCharacters(text, qMax<qsizetype>(0, limit)) >= 0;
}

QString firstCharacters(const QString &text, qsizetype limit)
{
    const qsizetype end = endOfCharacters(text, qMax<qsizetype>(0, limit));
    return end < 0 ? text : text.left(end);
}

QString shortenedText(const QString &text, qsizetype limit)
{
    if (!exceedsCharacters(text, limit))
        return text;
    return firstCharacters(text, limit) + QStringLiteral("\n…(shortened)");
}
