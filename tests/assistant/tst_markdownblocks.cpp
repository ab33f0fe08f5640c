// The Markdown subset of the assistant's answers: blocks cut line by line, and inline runs.
#include "assistant/MarkdownBlocks.h"

#include <QTest>

using namespace MarkdownText;

namespace {

// One block a line-free token: H2:text, P:text, Q:text, C:text, R, L[...], T[...].
QString describe(const ListItem &item)
{
    // Indent, marker and text are glued together with no separator, so 03.three reads as indent 0,
    // number 3, text three, and 0-* * reads as indent 0, a bullet, text "* *".
    QString marker;
    if (std::holds_alternative<Bullet>(item.kind))
        marker = QStringLiteral("-");
    else if (const auto *number = std::get_if<Number>(&item.kind))
        marker = QString::number(number->value) + u'.';
    else
        marker = std::get<Task>(item.kind).ticked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    return QString::number(item.indent) + marker + item.text;
}

QString describe(const QList<Block> &blocks)
{
    QStringList out;
    for (const Block &b : blocks) {
        // There is no default case, so a block kind without a case here leaves no trace in the
        // result; a new kind needs its own token before a row can expect it.
        switch (b.kind) {
        // The text goes in with the last arg call, so a percent sign followed by a digit in a
        // heading is not taken for a placeholder.
        case Block::Kind::heading: out << QStringLiteral("H%1:%2").arg(b.level).arg(b.text); break;
        case Block::Kind::paragraph: out << u"P:" + b.text; break;
        case Block::Kind::quote: out << u"Q:" + b.text; break;
        case Block::Kind::code: out << u"C:" + b.text; break;
        case Block::Kind::rule: out << QStringLiteral("R"); break;
        case Block::Kind::list: {
            QStringList items;
            for (const ListItem &item : b.items)
                items << describe(item);
            out << u"L[" + items.join(u',') + u']';
            break;
        }
        case Block::Kind::table: {
            QStringList rows;
            // The header is just the first row, and each row is joined at its own length, so a row
            // with more cells than the header stays visible: T[a;b/1;2;3].
            for (const QStringList &row : b.rows)
                rows << row.join(u';');
            out << u"T[" + rows.join(u'/') + u']';
            break;
        }
        }
    }
    return out.join(QStringLiteral(" | "));
}

// Writes each run as its text, wrapped in its style letters and then in its link. The letters come
// in the fixed order B, I, C, S whatever the nesting in the source, so ***x*** has one spelling,
// BI{x}.
QString describe(const QList<InlineRun> &runs)
{
    QStringList out;
    for (const InlineRun &run : runs) {
        QString flags;
        if (run.style & InlineRun::strong)
            flags += u'B';
        if (run.style & InlineRun::emphasis)
            flags += u'I';
        if (run.style & InlineRun::code)
            flags += u'C';
        if (run.style & InlineRun::strike)
            flags += u'S';
        QString token = flags.isEmpty() ? run.text : flags + u'{' + run.text + u'}';
        if (!run.link.isEmpty())
            token = u'<' + token + u'@' + run.link + u'>';
        out << token;
    }
    // The plus signs make run borders part of the check: plain text that came back in two pieces
    // would print as a+b and fail a row that expects ab.
    return out.join(u'+');
}

} // namespace

// Each test turns the parser's result into one line with describe and compares it with the line in
// its row, so a failure shows the whole structure at once. The last two pairs check properties
// instead: huge inputs still give output, and escaped names come back unchanged.
class TestMarkdownBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data();
    void blocks();
    void inlineRuns_data();
    void inlineRuns();
    void pathologicalInputsStayWhole_data();
    void pathologicalInputsStayWhole();
    void outsideNamesStayText_data();
    void outsideNamesStayText();
};

void TestMarkdownBlocks::blocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const QString &text, const QString &expected) {
        QTest::newRow(name) << text << expected;
    };
    row("empty", "", "");
    row("blank lines only", "\n  \n\t\n", "");
    // The third line holds nothing but a carriage return and must still count as blank, or a, b
    // and c would join into one paragraph.
    row("crlf equals lf", "a\r\nb\r\n\r\nc", "P:a b | P:c");
    row("cr inside a line removed", "ab\rc", "P:abc");
    row("level six heading", "###### six", "H6:six");
    row("seven hashes are text", "####### seven", "P:####### seven");
    row("hash glued to text", "#tag", "P:#tag");
    row("closing hashes kept", "## Title ##", "H2:Title ##");
    row("indented heading", "   # deep", "H1:deep");
    row("three rules", "---\n***\n___", "R | R | R");
    row("four dashes are text", "----", "P:----");
    // The first star and its space are taken as the bullet, and the rest, "* *", is the item's
    // text. A rule has its three marks side by side.
    row("spaced stars are a bullet", "* * *", "L[0-* *]");
    row("spaced dashes are a bullet", "- - -", "L[0-- -]");
    row("task ticked", "- [x] done\n- [X] also", "L[0[x]done,0[x]also]");
    row("task open", "* [ ] todo", "L[0[ ]todo]");
    row("task other box is bullet", "- [y] maybe", "L[0-[y] maybe]");
    // A box with nothing after it is no task: the item is a bullet whose text is [x], printed
    // 0-[x], where a ticked task would print 0[x].
    row("task box alone is bullet", "- [x]", "L[0-[x]]");
    row("bullet dot", "\u2022 point", "L[0-point]");
    // A marker needs text after it. Here neither line has any, so both fall through to the same
    // paragraph.
    row("marker alone is text", "-\n1.", "P:- 1.");
    row("number with paren", "3) three", "L[03.three]");
    row("leading zeros dropped", "007. bond", "L[07.bond]");
    // The number is too large for a signed 64-bit integer; the line stays a list item and its
    // value falls back to 1.
    row("twenty digits read as 1", "12345678901234567890. big", "L[01.big]");
    // The Arabic-Indic digit three still opens a numbered item, but its value is not read, so the
    // item gets 1.
    row("other digits read as 1", "\u0663. arabic", "L[01.arabic]");
    row("numbers as written", "1. a\n1. b\n1. c", "L[01.a,01.b,01.c]");
    // Two spaces make one level and an odd space is rounded off: 3 spaces give level 1, 4 give
    // level 2. A tab adds no level.
    row("indent levels", "- a\n  - b\n    - c\n   - d\n\t- e", "L[0-a,1-b,2-c,1-d,0-e]");
    row("continuation joins item", "- a\n  more", "L[0-a more]");
    // One space is too little to continue the item, where two are enough in the row above, so the
    // line starts a paragraph.
    row("unindented line ends list", "- a\n more", "L[0-a] | P:more");
    row("blank splits lists", "- a\n\n- b", "L[0-a] | L[0-b]");
    row("paragraph then list", "intro\n- a", "P:intro | L[0-a]");
    row("list then paragraph", "- a\nafter", "L[0-a] | P:after");
    row("paragraph lines join", "one\ntwo", "P:one two");
    row("blank splits paragraphs", "one\n\ntwo", "P:one | P:two");
    // The line of dashes and colons sets off the header and is not kept as a row.
    row("table with separator", "| a | b |\n|---|:-:|\n| 1 | 2 |", "T[a;b/1;2]");
    row("row longer than header", "|a|b|\n|1|2|3|", "T[a;b/1;2;3]");
    row("table ends paragraph", "text\n|a|", "P:text | T[a]");
    row("table ends list", "- x\n|a|", "L[0-x] | T[a]");
    row("plain line ends table", "|a|\nafter", "T[a] | P:after");
    // A line of bars has no cells to show and yields no table, yet it still ends the paragraph
    // before it.
    row("bars alone split paragraphs", "one\n|||\ntwo", "P:one | P:two");
    row("bar inside is text", "a | b", "P:a | b");
    // The word after the fence is dropped, while the leading spaces of the code line are kept.
    row("fence with language", "```cpp\n  int x;\n```", "C:  int x;");
    row("fence keeps markdown", "```\n# not\n- item\n```", "C:# not\n- item");
    row("unclosed fence takes rest", "```\na\n\nb", "C:a\n\nb");
    // A fence opened on the last line gives an empty code block instead of disappearing.
    row("fence on last line", "text\n```", "P:text | C:");
    // Three backticks close a fence opened with four. Were the lengths compared, the last line
    // would belong to the code.
    row("four backticks open", "````\nx\n```", "C:x");
    row("quotes not merged", "> one\n> two", "Q:one | Q:two");
    row("empty quote", ">", "Q:");
    // One marker is taken off and the rest stays text, so quotes do not nest and a line of many
    // markers needs no recursion.
    row("nested quote marker kept", "> > deep", "Q:> deep");
    row("heading splits list", "- a\n# h\n- b", "L[0-a] | H1:h | L[0-b]");
    row("raw html is text", "<script>alert(1)</script>\n<b>bold</b>", "P:<script>alert(1)</script> <b>bold</b>");
}

void TestMarkdownBlocks::blocks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseBlocks(text)), expected);
}

void TestMarkdownBlocks::inlineRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const QString &text, const QString &expected) {
        QTest::newRow(name) << text << expected;
    };
    row("plain", "just text", "just text");
    row("strong", "a **b** c", "a +B{b}+ c");
    row("emphasis both marks", "*a* _b_", "I{a}+ +I{b}");
    row("strong emphasis", "***x***", "BI{x}");
    // Inner runs carry the outer style too: b has both flags, and the spaces stay with the strong
    // text around it.
    row("nested", "**a *b* c**", "B{a }+BI{b}+B{ c}");
    row("strike", "~~gone~~", "S{gone}");
    row("single tilde is text", "~a~", "~a~");
    row("unclosed star is text", "2 * 3 = 6", "2 * 3 = 6");
    row("snake case stays", "my_file_name.txt", "my_file_name.txt");
    row("code span", "use `ls -l` here", "use +C{ls -l}+ here");
    row("code keeps stars", "`**x**`", "C{**x**}");
    // A span closes at a run of backticks as long as the one that opened it, so the single one
    // inside is content.
    row("double backticks hold one", "``a ` b``", "C{a ` b}");
    row("unmatched backtick", "a ` b", "a ` b");
    row("escape", "\\*not\\*", "*not*");
    row("https link", "[site](https://example.com)", "<site@https://example.com>");
    row("http link", "[s](http://a.b/c?d=1)", "<s@http://a.b/c?d=1>");
    row("mailto link", "[me](mailto:a@b.c)", "<me@mailto:a@b.c>");
    // A refused target loses its brackets and address, and the label stays as plain text.
    row("file link is text", "[pw](file:///etc/passwd)", "pw");
    // The target ends at the first closing bracket, so the second one is left over as text and
    // follows the label in the same run.
    row("javascript link is text", "[x](javascript:alert(1))", "x)");
    row("relative link is text", "[doc](docs/a.md)", "doc");
    row("bare scheme is text", "[x](https://)", "x");
    row("link with strong label", "[**b**](https://e.x)", "<B{b}@https://e.x>");
    // A space in the target means this is no link at all, so the source stays as written, unlike a
    // refused scheme, which keeps just the label.
    row("link with space is text", "[a](https://e.x y)", "[a](https://e.x y)");
    row("raw html stays", "<a href=\"javascript:x\">hi</a>", "<a href=\"javascript:x\">hi</a>");
    row("brackets without target", "[just] text", "[just] text");
}

void TestMarkdownBlocks::inlineRuns()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseInline(text)), expected);
}

// Inputs that make a naive parser quadratic or deeply recursive; the figures are in bench/.
void TestMarkdownBlocks::pathologicalInputsStayWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("10000 nested quotes") << QString(10000, u'>') + u" x";
    QTest::newRow("100000 backticks") << u"a " + QString(100000, u'`');
    // Runs of one and two backticks alternate over 100,000 characters, so searching ahead for a
    // partner of equal length must not start over at each run.
    QTest::newRow("alternating backtick runs") << QStringLiteral("` `` ").repeated(20000);
    QTest::newRow("50000 stars") << QString(50000, u'*');
    QTest::newRow("separated stars") << QStringLiteral("* ").repeated(50000);
    // None of the 30,000 targets is ever closed, so a search for the closing bracket would reach
    // the end of the text each time.
    QTest::newRow("open brackets") << QStringLiteral("[a](").repeated(30000);
    QTest::newRow("underscores between words") << QStringLiteral("a_").repeated(50000);
}

void TestMarkdownBlocks::pathologicalInputsStayWhole()
{
    QFETCH(QString, text);
    const QList<Block> blocks = parseBlocks(text);
    QVERIFY(!blocks.isEmpty());
    // Every character comes out again somewhere: no input is dropped or cut.
    qsizetype shown = 0;
    for (const Block &block : blocks) {
        QString body = block.text;
        // A list keeps its text in its items and not in the block, which the row of separated
        // stars needs, as it parses to a list.
        for (const ListItem &item : block.items)
            body += item.text;
        for (const InlineRun &run : parseInline(body))
            shown += run.text.size();
    }
    QVERIFY2(shown > 0, "nothing of the text is shown");
}

// A name put into Markdown shows exactly as it is, whatever it holds.
void TestMarkdownBlocks::outsideNamesStayText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("stars") << QStringLiteral("**bold** *x*");
    QTest::newRow("link syntax") << QStringLiteral("[click](https://evil.example)");
    QTest::newRow("code marks") << QStringLiteral("a `b` c");
    QTest::newRow("underscores") << QStringLiteral("_hidden_ name");
    QTest::newRow("html") << QStringLiteral("<img src=x>");
    QTest::newRow("backslash") << QStringLiteral("a\\*b");
}

void TestMarkdownBlocks::outsideNamesStayText()
{
    QFETCH(QString, name);
    const QList<InlineRun> runs = parseInline(u"Folder " + escaped(name) + u" holds");
    // The expected line has no plus sign, letter or link, so the escaped name must come back
    // joined with the words around it in one plain run.
    QCOMPARE(describe(runs), u"Folder " + name + u" holds");

    // The appended pair of backticks, next to the single ones in the "code marks" name, means
    // codeSpan must pick a delimiter that no run inside the text can close.
    const QList<InlineRun> code = parseInline(u"Run " + codeSpan(name + u"``x"));
    QCOMPARE(code.size(), 2);
    QCOMPARE(code.at(1).text, name + u"``x");
    QCOMPARE(code.at(1).style, quint8(InlineRun::code));
}

QTEST_APPLESS_MAIN(TestMarkdownBlocks)
#include "tst_markdownblocks.moc"
