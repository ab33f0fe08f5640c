#pragma once

#include "assistant/MarkdownBlocks.h"

// AI text as the views outside the transcript take it, on the transcript's bounded path: cut
// to maxMessageCharacters (ai/CharacterLimit.h) before anything else, read by the linear
// parser of MarkdownBlocks, then split into runs small enough that a view lays out and
// paints only the runs in view. A model's answer can be megabytes of one word, a list nested
// 100,000 deep or a table of thousands of cells: none of it reaches a layout whole.
// Pure values; any thread (a view reads a long text on a worker).
namespace MarkdownText {

enum class Reading {
    blocks,      // the Markdown subset of answers
    inlineLines, // each line a paragraph of inline Markdown; lists, headings and the rest as written
};

// One run holds at most runWeight: its characters, plus blockWeight for every block, list
// item, table row and cell (each is a layout of its own), or one block alone. A block heavier
// than splitCharacters is split: a list, table or code block between items, rows or lines (a
// row of too many cells between cells), other text between characters.
inline constexpr qsizetype runWeight = 1500;
inline constexpr qsizetype blockWeight = 24;
inline constexpr qsizetype splitCharacters = 4000;
// From this many characters on a view reads the text on a worker, not on the main thread.
inline constexpr qsizetype workerCharacters = 4000;

struct BoundedText
{
    QList<QList<Block>> runs; // in source order
    qsizetype characters = 0; // code units read: the text after the cut
};

// The cut, the reading and the runs. O(n), n = the length of the text up to the cut.
BoundedText readBounded(const QString &text, Reading reading);

// The weight of one block as runWeight counts it.
qsizetype weightOf(const Block &block);

} // namespace MarkdownText
