/*
 * Splits Markdown text into blocks, and splits the text of one block into styled runs.
 * parseBlocks() goes line by line and gathers an open paragraph, list or table in Parser until a
 * line of another sort flushes it; block texts keep their inline marks. parseInline() first builds
 * lookup tables over the whole string, then makes one pass from left to right, so an unmatched
 * mark causes no new search. escaped() and codeSpan() work the other way, writing plain text so
 * that its characters are not taken for marks.
 */
#include "assistant/MarkdownBlocks.h"

#include <QHash>
#include <QStringView>

namespace MarkdownText {

namespace {

// Tab and the Unicode space separators: what a line is trimmed of.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns a view into the same characters, so the string behind `line` must outlive the result. A
// line of blanks alone gives an empty view.
QStringView trimmed(QStringView line)
{
    qsizetype begin = 0, end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// Counts spaces only. A tab ends the count, so a line indented with a tab has lead 0 although
// trimmed() removes the tab.
int leadOf(QStringView line)
{
    int lead = 0;
    while (lead < line.size() && line[lead] == u' ')
        ++lead;
    return lead;
}

// "\s" of the line patterns: any white space.
qsizetype skipSpace(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

// Tests only the start, so "```cpp" counts as a fence too; parseBlocks() drops whatever follows
// the backticks.
bool isFence(QStringView t)
{
    return t.startsWith(u"```");
}

bool isBulletMark(QChar c)
{
    return c == u'-' || c == u'*' || c == u'+' || c == u'\u2022';
}

// "^(#{1,6})\s+(.*)$"
bool matchHeading(QStringView t, int &level, QString &text)
{
    qsizetype hashes = 0;
    while (hashes < t.size() && t[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return false;
    // White space after the hashes is required: "#tag" stays ordinary text, while "## Plan" gives
    // hashes 2, rest 3, level 2 and the text "Plan".
    const qsizetype rest = skipSpace(t, hashes);
    if (rest == hashes)
        return false;
    level = int(hashes);
    text = t.mid(rest).toString();
    return true;
}

// The task, bullet and numbered patterns, tried in that order.
bool matchListItem(QStringView t, ListItem &item)
{
    if (!t.isEmpty() && isBulletMark(t[0])) {
        const qsizetype afterMark = skipSpace(t, 1);
        // Without white space after it the mark is no bullet, which keeps "-5" and "**bold**" as
        // paragraph text.
        if (afterMark == 1)
            return false;
        // "[([ xX])]\s+(.*)"
        if (afterMark + 2 < t.size() && t[afterMark] == u'[' && t[afterMark + 2] == u']') {
            // For "- [x] done" afterMark is 2, the box character is at 3, afterBox is 5 and the
            // text starts at 6. "- [x]" has no text after the box and falls through to a plain
            // bullet reading "[x]".
            const QChar box = t[afterMark + 1];
            const qsizetype afterBox = afterMark + 3;
            const qsizetype text = skipSpace(t, afterBox);
            if ((box == u' ' || box == u'x' || box == u'X') && text > afterBox) {
                item.kind = Task{box != u' '};
                item.text = t.mid(text).toString();
                return true;
            }
        }
        item.kind = Bullet{};
        item.text = t.mid(afterMark).toString();
        return true;
    }
    qsizetype digits = 0;
    while (digits < t.size() && t[digits].isDigit())
        ++digits;
    if (digits == 0 || digits >= t.size() || (t[digits] != u'.' && t[digits] != u')'))
        return false;
    // "12. Boil" has 2 digits and text from 4. In "3.14" nothing separates the dot from the next
    // digit, so it is not a list item.
    const qsizetype text = skipSpace(t, digits + 1);
    if (text == digits + 1)
        return false;
    // Digits other than 0-9, or a number past 64 bits, read as 1.
    bool ok = false;
    const qint64 value = t.left(digits).toLongLong(&ok);
    item.kind = Number{ok ? value : 1};
    item.text = t.mid(text).toString();
    return true;
}

// Holds the finished blocks and the one still being gathered. After each line at most one of
// paragraph, items and rows is non-empty, because parseBlocks() flushes the others before adding
// to one; the order inside flush() therefore cannot reorder blocks.
struct Parser
{
    QList<Block> out;
    QStringList paragraph;
    QList<ListItem> items;
    QList<QStringList> rows;

    void flushParagraph()
    {
        if (paragraph.isEmpty())
            return;
        Block block;
        block.kind = Block::Kind::paragraph;
        // Line breaks inside a paragraph are not kept; its lines are joined with single spaces.
        block.text = paragraph.join(u' ');
        out.append(std::move(block));
        paragraph.clear();
    }
    void flushList()
    {
        if (items.isEmpty())
            return;
        Block block;
        block.kind = Block::Kind::list;
        block.items = std::move(items);
        out.append(std::move(block));
        // A moved-from list has no promised content, so it is cleared to make the next isEmpty()
        // test and the next list start from nothing.
        items.clear();
    }
    void flushTable()
    {
        if (rows.isEmpty())
            return;
        Block block;
        block.kind = Block::Kind::table;
        block.rows = std::move(rows);
        out.append(std::move(block));
        rows.clear();
    }
    void flush()
    {
        flushParagraph();
        flushList();
        flushTable();
    }
    void append(Block::Kind kind, const QString &text = {}, int level = 0)
    {
        Block block;
        block.kind = kind;
        block.text = text;
        block.level = level;
        out.append(std::move(block));
    }
};

} // namespace

QList<Block> parseBlocks(const QString &source)
{
    QString text = source;
    text.remove(u'\r');
    // The lines are views into `text`, which must stay alive and unchanged until the loop is done.
    // With every '\r' removed, CRLF input splits like LF input.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    Parser p;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView line = lines[index];
        const QStringView t = trimmed(line);
        const int lead = leadOf(line);

        if (isFence(t)) {
            p.flush();
            QStringList code;
            // Code lines are kept untrimmed and are not examined for other marks. Without a
            // closing fence the block takes everything up to the end of the text.
            ++index;
            while (index < lines.size() && !isFence(trimmed(lines[index])))
                code.append(lines[index++].toString());
            p.append(Block::Kind::code, code.join(u'\n'));
            continue; // `index` stands on the closing fence (or past the end)
        }
        if (t.isEmpty()) {
            p.flush();
            continue;
        }
        if (t.startsWith(u'|')) {
            p.flushParagraph();
            p.flushList();
            qsizetype begin = 0, end = t.size();
            while (begin < end && t[begin] == u'|')
                ++begin;
            while (end > begin && t[end - 1] == u'|')
                --end;
            QStringList cells;
            // A row whose cells hold only '-', ':' and spaces, such as "| --- | :-: |", is not
            // stored. A row of empty cells passes the same test and is left out as well. The first
            // stored row gets no special mark.
            bool separator = true;
            for (const QStringView piece : t.mid(begin, end - begin).split(u'|')) {
                const QStringView cell = trimmed(piece);
                for (const QChar c : cell) {
                    if (c != u'-' && c != u':' && c != u' ')
                        separator = false;
                }
                cells.append(cell.toString());
            }
            if (!separator)
                p.rows.append(cells);
            continue;
        }
        // Any line not starting with '|' ends a table. The paragraph and list stay open here,
        // since the line may still continue one of them.
        p.flushTable();
        // Exactly three characters are needed; "----" ends up as paragraph text.
        if (t == u"---" || t == u"***" || t == u"___") {
            p.flush();
            p.append(Block::Kind::rule);
            continue;
        }
        int level = 0;
        QString body;
        if (matchHeading(t, level, body)) {
            p.flush();
            p.append(Block::Kind::heading, body, level);
            continue;
        }
        // Each quote line becomes a block of its own, and only one '>' is taken off: ">> a" gives
        // the text "> a".
        if (t.startsWith(u'>')) {
            p.flush();
            p.append(Block::Kind::quote, trimmed(t.mid(1)).toString());
            continue;
        }
        ListItem item;
        if (matchListItem(t, item)) {
            p.flushParagraph();
            // Two spaces make one level, rounded down: a lead of 3 gives 1, a lead of 4 gives 2.
            item.indent = lead / 2;
            p.items.append(std::move(item));
            continue;
        }
        // An unmarked line indented by two or more spaces continues the item above it. With less
        // indentation it ends the list and starts a paragraph.
        if (!p.items.isEmpty() && lead >= 2) {
            ListItem &last = p.items.last();
            last.text += u' ' + t.toString();
            continue;
        }
        p.flushList();
        p.paragraph.append(t.toString());
    }
    // The text may end without a blank line, so whatever is still open is closed here.
    p.flush();
    return p.out;
}

// --- Inline -------------------------------------------------------------------------------

bool isOpenableLink(const QString &target)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (target.startsWith(scheme, Qt::CaseInsensitive) && target.size() > scheme.size())
            return true;
    }
    const QLatin1String mail("mailto:");
    return target.startsWith(mail, Qt::CaseInsensitive) && target.size() > mail.size();
}

namespace {

// Both tests are needed: Unicode classes '+', '<', '|', '~' and '`' as symbols, not as
// punctuation.
bool isAsciiPunct(QChar c)
{
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

bool isDelimiter(QChar c)
{
    return c == u'*' || c == u'_' || c == u'~' || c == u'`';
}

// An unbroken stretch of one delimiter character. For "**a**" the runs are {0, 2, 1} and {3, 2,
// -1}.
struct Run
{
    qsizetype start = 0;
    qsizetype length = 0;
    int nextSame = -1; // the next run of the same character and length
};

// Buffers text until the style or link changes, so neighbouring characters of one look share a
// run. flush() must be called once more at the end, or the buffered tail is missing from `runs`.
class InlineBuilder
{
public:
    QList<InlineRun> runs;

    void add(QStringView text)
    {
        m_text += text;
    }
    void add(QChar c) { m_text += c; }
    void setStyle(quint8 style, const QString &link)
    {
        if (style == m_style && link == m_link)
            return;
        flush();
        m_style = style;
        m_link = link;
    }
    void addRun(const QString &text, quint8 style)
    {
        // The earlier style is put back afterwards, so a code span inside strong text does not end
        // the strong text.
        const quint8 was = m_style;
        setStyle(style, m_link);
        add(text);
        setStyle(was, m_link);
    }
    void flush()
    {
        if (m_text.isEmpty())
            return;
        // Joins text that was cut by a style change with nothing inside it, so that two
        // neighbouring runs never have both the same style and the same link.
        if (!runs.isEmpty() && runs.last().style == m_style && runs.last().link == m_link)
            runs.last().text += m_text;
        else
            runs.append({m_text, m_style, m_link});
        m_text.clear();
    }

private:
    QString m_text;
    quint8 m_style = 0;
    QString m_link;
};

} // namespace

QList<InlineRun> parseInline(const QString &source)
{
    const QStringView s(source);
    const qsizetype n = s.size();

    // Escaped positions, and the delimiter runs with the next run of the same shape.
    QList<bool> escapedAt(n, false);
    // A backslash that is itself escaped escapes nothing: in "\\*" the first one covers the
    // second, and the star remains a delimiter.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (s[i] == u'\\' && !escapedAt[i] && isAsciiPunct(s[i + 1]))
            escapedAt[i + 1] = true;
    }
    QList<Run> delims;
    QList<int> runAt(n, -1);
    for (qsizetype i = 0; i < n;) {
        if (!isDelimiter(s[i]) || escapedAt[i]) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && s[j] == s[i] && !escapedAt[j])
            ++j;
        // Only the first position of a run gets its index. An escaped delimiter belongs to no run
        // and also ends the one before it.
        runAt[i] = int(delims.size());
        delims.append({i, j - i, -1});
        i = j;
    }
    {
        QHash<quint64, int> later;
        // Going backwards, `later` holds the nearest following run of each shape when a run looks
        // itself up. The key keeps the character above bit 40 and the length below it, so
        // different shapes get different keys.
        for (int r = int(delims.size()) - 1; r >= 0; --r) {
            const quint64 key = (quint64(s[delims[r].start].unicode()) << 40) | quint64(delims[r].length);
            delims[r].nextSame = later.value(key, -1);
            later.insert(key, r);
        }
    }
    // The next "]" and ")" at or after each position, and the next white space.
    QList<qsizetype> nextClose(n + 1, -1), nextParen(n + 1, -1), nextSpace(n + 1, n);
    // Filled from the right, so each entry either names its own position or copies its neighbour.
    // The extra entry at n lets the link code below look up the position just past the text.
    for (qsizetype i = n - 1; i >= 0; --i) {
        nextClose[i] = s[i] == u']' && !escapedAt[i] ? i : nextClose[i + 1];
        nextParen[i] = s[i] == u')' ? i : nextParen[i + 1];
        nextSpace[i] = s[i].isSpace() ? i : nextSpace[i + 1];
    }

    InlineBuilder out;
    quint8 style = 0;
    QChar emphasisBy, strongBy;
    QString link;
    // linkEnd is the position of the label's "]" and linkResume the one after the target's ")";
    // both are -1 outside a link.
    qsizetype linkEnd = -1, linkResume = -1;
    // Positions outside the text count as white space and not as word characters, so a run at the
    // very start cannot close and one at the very end cannot open.
    const auto spaceAt = [&](qsizetype i) { return i < 0 || i >= n || s[i].isSpace(); };
    const auto wordAt = [&](qsizetype i) { return i >= 0 && i < n && s[i].isLetterOrNumber(); };

    for (qsizetype i = 0; i < n;) {
        if (linkEnd >= 0 && i >= linkEnd) {
            link.clear();
            out.setStyle(style, link);
            i = std::max(i, linkResume);
            linkEnd = linkResume = -1;
            continue;
        }
        const QChar c = s[i];
        // Writes the escaped character without its backslash. A backslash before a letter, as in
        // "C:\dir", is not an escape and is written out like other text.
        if (c == u'\\' && i + 1 < n && escapedAt[i + 1]) {
            out.add(s[i + 1]);
            i += 2;
            continue;
        }
        const int r = runAt[i];
        if (r >= 0) {
            const Run run = delims[r];
            const qsizetype after = run.start + run.length;
            if (c == u'`') {
                // Only a run of the same length closes a code span, so "``a`b``" holds "a`b".
                // Inside a link label the closer must come before the label's end, or the span
                // would run past the bracket that ends the link.
                const int closer = run.nextSame;
                if (closer < 0 || (linkEnd >= 0 && delims[closer].start >= linkEnd)) {
                    out.add(s.mid(i, run.length));
                    i = after;
                    continue;
                }
                QString code = s.mid(after, delims[closer].start - after).toString();
                code.replace(u'\n', u' ');
                // Takes off one space at each side, the padding codeSpan() adds around a backtick
                // at either end. Code made of spaces alone is left as it is.
                if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                out.addRun(code, quint8(style | InlineRun::code));
                i = delims[closer].start + delims[closer].length;
                continue;
            }
            // Zero flags mean the run is plain text, as with a single "~" or four stars.
            quint8 flags = 0;
            if (c == u'~')
                flags = run.length == 2 ? InlineRun::strike : 0;
            else if (run.length <= 3)
                flags = run.length == 1 ? quint8(InlineRun::emphasis)
                      : run.length == 2 ? quint8(InlineRun::strong)
                                        : quint8(InlineRun::strong | InlineRun::emphasis);
            const bool underscore = c == u'_';
            // A style can be closed only by the character that opened it: in "*a_" the underscore
            // does not end the emphasis.
            const bool sameOpener = (!(flags & InlineRun::emphasis) || emphasisBy == c)
                                 && (!(flags & InlineRun::strong) || strongBy == c);
            // Closing needs a non-space before the run, opening a non-space after it and a later
            // run of the same shape; "2 * 3" therefore keeps its star. Underscores between word
            // characters do neither, which leaves "snake_case" whole.
            const bool canClose = flags && (style & flags) == flags && sameOpener && !spaceAt(i - 1)
                               && !(underscore && wordAt(after));
            const bool canOpen = flags && (style & flags) == 0 && !spaceAt(after) && run.nextSame >= 0
                              && !(underscore && wordAt(i - 1));
            if (canClose) {
                style &= quint8(~flags);
            } else if (canOpen) {
                style |= flags;
                if (flags & InlineRun::emphasis)
                    emphasisBy = c;
                if (flags & InlineRun::strong)
                    strongBy = c;
            } else {
                out.add(s.mid(i, run.length));
            }
            out.setStyle(style, link);
            i = after;
            continue;
        }
        // While linkEnd is set no second link can begin, so links do not nest.
        if (c == u'[' && !escapedAt[i] && linkEnd < 0) {
            const qsizetype close = nextClose[i + 1];
            if (close >= 0 && close + 1 < n && s[close + 1] == u'(') {
                const qsizetype paren = nextParen[close + 2];
                // White space before the ")" means this is no link; the bracket is then written as
                // ordinary text.
                if (paren >= 0 && nextSpace[close + 2] > paren) {
                    QString target = s.mid(close + 2, paren - close - 2).toString();
                    if (target.startsWith(u'<') && target.endsWith(u'>') && target.size() >= 2)
                        target = target.mid(1, target.size() - 2);
                    // Only web and mail links are active; any other target leaves the label as text.
                    link = isOpenableLink(target) ? target : QString();
                    // Set before the label is read, so that its characters carry the link. The
                    // label goes through the same loop and can hold emphasis and code.
                    out.setStyle(style, link);
                    linkEnd = close;
                    linkResume = paren + 1;
                    ++i;
                    continue;
                }
            }
        }
        out.add(c);
        ++i;
    }
    out.flush();
    return out.runs;
}

QString escaped(const QString &name)
{
    static const QString special = QStringLiteral("\\`*_{}[]()<>#+-.!|~>");
    QString out;
    out.reserve(name.size() + 8);
    for (const QChar c : name) {
        // A line break would end the block's line and let the rest of the name be read as a new
        // block.
        if (c == u'\n' || c == u'\r') {
            out += u' ';
            continue;
        }
        // Each character in `special` passes isAsciiPunct(), so parseInline() removes the
        // backslash again: "a_b" becomes "a\_b" and reads back as "a_b".
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

QString codeSpan(const QString &text)
{
    int longest = 0, current = 0;
    for (const QChar c : text) {
        current = c == u'`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    // One backtick more than the longest run inside, so no run in the text can match the fence.
    // For "a`b" the longest is 1 and the result is "``a`b``".
    const QString fence(longest + 1, u'`');
    QString body = text;
    body.replace(u'\n', u' ');
    // A space on each side keeps a backtick at either end apart from the fence.
    if (body.startsWith(u'`') || body.endsWith(u'`'))
        body = u' ' + body + u' ';
    return fence + body + fence;
}

} // namespace MarkdownText
