#include "search/PaletteItem.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <array>

namespace {

constexpr std::array<std::pair<PaletteItem::Section, const char *>, 4> sectionNames{{
    {PaletteItem::Section::command, "Commands"},
    {PaletteItem::Section::folder, "Go to"},
    {PaletteItem::Section::file, "In this folder"},
    {PaletteItem::Section::ai, "Ask Velto"},
}};

bool isSeparator(QStringView cluster)
{
    return cluster.size() == 1 && QStringView(u" -_.").contains(cluster.front());
}

// Whether a code unit is a character of its own and lowercases to one code unit: no
// surrogates, marks, joiners, Hangul jamo, prepended or control characters, and no capital
// dotted I (which lowercases to two). Text of such units only is scored unit by unit;
// everything else takes the grapheme path. Nearly every file name passes.
bool standsAlone(char16_t u)
{
    if (u < 0x80)
        return u >= 0x20 && u != 0x7f;
    const QChar ch(u);
    return !(ch.isSurrogate() || ch.isMark() || u == 0x0130 || (u >= 0x200b && u <= 0x200f)
             || (u >= 0x1100 && u <= 0x11ff) || (u >= 0xa960 && u <= 0xa97f) || (u >= 0xd7b0 && u <= 0xd7ff)
             || (u >= 0x0600 && u <= 0x0605) || u == 0x06dd || u == 0x070f || u == 0x0890 || u == 0x0891
             || u == 0x08e2 || u == 0x0d4e || u == 0xff9e || u == 0xff9f || (u >= 0xfe00 && u <= 0xfe0f)
             || u == 0x0085 || (u >= 0x2028 && u <= 0x2029) || u < 0xa0);
}

bool isOneCharacterEach(QStringView text)
{
    for (const QChar ch : text) {
        if (!standsAlone(ch.unicode()))
            return false;
    }
    return true;
}

char16_t lowered(char16_t ch)
{
    if (ch < 0x80)
        return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
    return QChar(ch).toLower().unicode();
}

// The three rules over any sequence of characters; `same` compares one query character with
// one candidate character.
template<typename Query, typename Candidate>
std::optional<int> scoreSequences(const Query &q, const Candidate &c, bool isPrefix, bool isSubstring)
{
    const int length = int(c.size());
    if (isPrefix)
        return 1000 - length;
    if (isSubstring)
        return 700 - length;
    int total = 0;
    qsizetype position = 0;
    bool first = true;
    for (const auto &ch : q) {
        qsizetype match = position;
        while (match < c.size() && !(c[match] == ch))
            ++match;
        if (match == c.size())
            return std::nullopt;
        if (match == 0 || isSeparator(QStringView(&c[match - 1], 1)))
            total += 10;
        total += !first && match == position ? 8 : 1;
        position = match + 1;
        first = false;
    }
    return total;
}

QList<QString> clusters(const QString &text)
{
    QList<QString> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// The grapheme path: a cluster is compared as a string; the separator test reads a
// one-character cluster.
std::optional<int> scoreClusters(const QString &query, const QString &candidate)
{
    const QString q = query.toLower();
    const QString c = candidate.toLower();
    const QList<QString> qs = clusters(q);
    const QList<QString> cs = clusters(c);
    const int length = int(cs.size());
    if (c.startsWith(q))
        return 1000 - length;
    if (c.contains(q))
        return 700 - length;
    int total = 0;
    qsizetype position = 0;
    bool first = true;
    for (const QString &ch : qs) {
        qsizetype match = position;
        while (match < cs.size() && cs[match] != ch)
            ++match;
        if (match == cs.size())
            return std::nullopt;
        if (match == 0 || isSeparator(cs[match - 1]))
            total += 10;
        total += !first && match == position ? 8 : 1;
        position = match + 1;
        first = false;
    }
    return total;
}

} // namespace

QString PaletteSections::rawValue(PaletteItem::Section section)
{
    for (const auto &[value, name] : sectionNames) {
        if (value == section)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<PaletteItem::Section> PaletteSections::fromRaw(const QString &raw)
{
    for (const auto &[value, name] : sectionNames) {
        if (raw == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

PaletteMatcher::PaletteMatcher(const QString &query)
    : m_query(query)
{
    m_simple = isOneCharacterEach(query);
    if (m_simple) {
        m_lowered.reserve(query.size());
        for (const QChar ch : query)
            m_lowered.append(lowered(ch.unicode()));
    }
}

std::optional<int> PaletteMatcher::score(const QString &candidate) const
{
    if (m_query.isEmpty())
        return 0;
    if (!m_simple)
        return scoreClusters(m_query, candidate);
    // One pass checks and lowers: this runs for every item of a folder on a keystroke.
    const qsizetype size = candidate.size();
    QVarLengthArray<char16_t, 256> c(size);
    const char16_t *in = reinterpret_cast<const char16_t *>(candidate.utf16());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = in[i];
        if (u < 0x80 && u >= 0x20 && u != 0x7f) {
            c[i] = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
            continue;
        }
        if (!standsAlone(u))
            return scoreClusters(m_query, candidate);
        c[i] = lowered(u);
    }
    const QStringView qv(m_lowered.constData(), m_lowered.size());
    const QStringView cv(c.constData(), c.size());
    const bool prefix = cv.startsWith(qv);
    return scoreSequences(m_lowered, c, prefix, !prefix && cv.contains(qv));
}

std::optional<int> paletteScore(const QString &query, const QString &candidate)
{
    return PaletteMatcher(query).score(candidate);
}

bool paletteNarrows(const QString &shorter, const QString &longer)
{
    return longer.startsWith(shorter) && isOneCharacterEach(longer);
}

QString paletteTrimmed(const QString &text)
{
    // Spaces and tabs only: a line break typed or pasted into the field stays part of it.
    const auto blank = [](QChar ch) { return ch == u'\t' || ch.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
