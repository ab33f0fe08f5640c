/*
 * Counts and cuts text by walking grapheme boundaries, whose positions are code-unit offsets that
 * left() can use directly.
 */
#include "ai/Characters.h"

#include <QTextBoundaryFinder>

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype count, bool *cut)
{
    if (cut)
        *cut = false;
    // A character is at least one code unit, so a short text cannot hold too many.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype seen = 0; seen < std::max<qsizetype>(count, 0); ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    // More code units than `count` need not mean more characters: "e" with a combining accent has
    // two units, and a count of 1 returns it whole, with `cut` false.
    if (end >= text.size())
        return text;
    if (cut)
        *cut = true;
    return text.left(end);
}
