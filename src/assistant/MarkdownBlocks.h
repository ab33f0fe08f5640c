#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// The Markdown subset of the assistant's answers, as plain values: a flat list of blocks cut
// from the text line by line, and the styled runs of one block's inline text. Nothing here
// draws (the views do); nothing is shared, so every function may run on any thread.
//
// Raw HTML is never interpreted: it stays text. A link is a link only for the schemes
// http, https and mailto; any other target (file:, javascript:, relative) leaves its label
// as plain text.
namespace MarkdownText {

struct Bullet
{
    friend bool operator==(const Bullet &, const Bullet &) = default;
};
struct Number
{
    qint64 value = 1; // as written in the source, never renumbered
    friend bool operator==(const Number &, const Number &) = default;
};
struct Task
{
    bool ticked = false;
    friend bool operator==(const Task &, const Task &) = default;
};
using ListKind = std::variant<Bullet, Number, Task>;

struct ListItem
{
    ListKind kind;
    int indent = 0; // leading spaces / 2
    QString text;   // inline Markdown, continuation lines appended with one space
    friend bool operator==(const ListItem &, const ListItem &) = default;
};

struct Block
{
    enum class Kind { heading, paragraph, list, quote, code, table, rule };
    Kind kind = Kind::paragraph;
    int level = 0;              // heading: 1 to 6
    QString text;               // heading, paragraph, quote (inline Markdown); code (verbatim)
    QList<ListItem> items;      // list
    QList<QStringList> rows;    // table, separator rows removed; rows may differ in length
    friend bool operator==(const Block &, const Block &) = default;
};

// The blocks of `text` in source order. Total and pure: any text gives blocks, malformed
// constructs fall back to paragraph text. One pass, O(n) in the length of the text.
QList<Block> parseBlocks(const QString &text);

// One run of inline text with its styles. `link` is set only for an http, https or mailto
// target.
struct InlineRun
{
    enum Style : quint8 { strong = 1, emphasis = 2, code = 4, strike = 8 };
    QString text;
    quint8 style = 0;
    QString link;
    friend bool operator==(const InlineRun &, const InlineRun &) = default;
};

// The styled runs of one block's text: **strong**, *emphasis* and _emphasis_, ~~strike~~,
// `code` (any backtick run closes only on a run of the same length), [label](target) and
// backslash escapes. Anything else stays as written. O(n): every opener finds its closer
// through tables made in one pass from the right.
QList<InlineRun> parseInline(const QString &text);

// Whether a link target may be opened: http, https or mailto with something after the scheme.
bool isOpenableLink(const QString &target);

// A name from outside (a file or volume name) made safe to put into Markdown text: every
// character Markdown could read as syntax is escaped with a backslash.
QString escaped(const QString &name);
// `text` as a code span whose backtick run is longer than any run inside it.
QString codeSpan(const QString &text);

} // namespace MarkdownText
