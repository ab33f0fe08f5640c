#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One row of the command palette: a command, a folder to go to, an item of the current
// folder or the question for the assistant. Built afresh for every list; `run` holds copies
// of what it needs, so a row built before the pane moved still acts on what it showed.
struct PaletteItem
{
    // Declared in drawing order: sections never interleave in a list.
    enum class Section { command, folder, file, ai };

    struct Icon
    {
        enum class Kind { symbol, file };
        Kind kind = Kind::symbol;
        QString name; // the symbol's name for symbolIcon(), or the file's path
        bool folder = false;

        static Icon symbol(const QString &name) { return {Kind::symbol, name, false}; }
        // `folder`: known to be a folder, so it shows the folder icon before any look-up.
        static Icon file(const QString &path, bool folder = false) { return {Kind::file, path, folder}; }
        friend bool operator==(const Icon &, const Icon &) = default;
    };

    QUuid id = QUuid::createUuid(); // new for every row built
    // Stays the same for the same row across rebuilds ("command:7", "folder:/home/al",
    // "file:/home/al/a.txt", "ai"): the highlight follows it while the list changes.
    QString key;
    Section section = Section::command;
    QString title;     // also what commands are scored by
    QString subtitle;  // empty: none
    Icon icon;
    QString shortcut;  // a hint only; never bound to keys
    std::function<void()> run; // main thread
};

namespace PaletteSections {
// "Commands", "Go to", "In this folder", "Ask Velto": the section's heading, upper-cased when drawn.
QString rawValue(PaletteItem::Section section);
// Exactly the four raw values; none for anything else.
std::optional<PaletteItem::Section> fromRaw(const QString &raw);
} // namespace PaletteSections

// The palette's fuzzy score of `candidate` for `query`; none when it does not match. An empty
// query scores 0. Otherwise, case-insensitively: a prefix scores 1000 minus the candidate's
// length (in user-perceived characters), a substring 700 minus it, a subsequence the sum of
// its matches' bonuses (10 at a word start, i.e. the first character or one after " -_.";
// 8 when right after the previous match, else 1). O(length of the candidate); no allocation
// for ASCII candidates. Any thread.
std::optional<int> paletteScore(const QString &query, const QString &candidate);

// The same score for many candidates against one query, the query prepared once. Any thread.
class PaletteMatcher
{
public:
    explicit PaletteMatcher(const QString &query);
    std::optional<int> score(const QString &candidate) const;

private:
    QString m_query;
    bool m_simple = false;
    QList<char16_t> m_lowered;
};

// Whether every candidate that matches `longer` also matches `shorter`, so the matches of
// `shorter` are all `longer` needs to score: `longer` extends `shorter` and is scored
// character by character (a character that joins the one before it, such as a combining
// mark, could turn a match into none and back).
bool paletteNarrows(const QString &shorter, const QString &longer);

// The query as the palette reads it: spaces and tabs removed at both ends, line breaks kept.
QString paletteTrimmed(const QString &text);
