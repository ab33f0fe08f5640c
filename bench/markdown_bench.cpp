// The assistant's Markdown reading (blocks, then the inline runs of every block, as the
// painted answer does) over a 1 MB answer and inputs that make naive parsers quadratic.
//   markdown_bench   prints one line per shape: its size, the median seconds, and the
//                    ratio of the time at twice the size to the time at this size (about 2
//                    when the work is linear, about 4 when quadratic); then "seconds" of the
//                    1 MB answer. Goal: the 1 MB answer in under 0.050 s.
#include "BenchTimer.h"

#include "assistant/MarkdownBlocks.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace {

qsizetype readAll(const QString &text)
{
    qsizetype runs = 0;
    for (const MarkdownText::Block &block : MarkdownText::parseBlocks(text)) {
        runs += MarkdownText::parseInline(block.text).size();
        for (const MarkdownText::ListItem &item : block.items)
            runs += MarkdownText::parseInline(item.text).size();
        for (const QStringList &row : block.rows) {
            for (const QString &cell : row)
                runs += MarkdownText::parseInline(cell).size();
        }
    }
    return runs;
}

QString answer(qsizetype bytes)
{
    const QString unit = QStringLiteral(
        "## Findings\n\nThe folder holds **42 files**, most of them *invoices* from `2024`. See "
        "[the report](https://example.com/r) for ~~old~~ details.\n\n- report.pdf, 2 MB\n  continued line\n"
        "- [x] sorted\n1. first\n2. second\n\n> A quote with **bold**.\n\n| Name | Size |\n|---|---|\n| a.txt | 1 KB |\n\n"
        "```\ncode line with **stars**\n```\n---\n");
    QString text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

struct Shape
{
    const char *name;
    std::function<QString(int scale)> make; // scale 1 or 2
};

} // namespace

int main()
{
    const int runs = 5;
    const QList<Shape> shapes{
        {"answer 1 MB", [](int s) { return answer(qsizetype(s) << 20); }},
        {"10,000 nested >", [](int s) { return QString(10000 * s, u'>') + u" x"; }},
        {"100,000 backticks", [](int s) { return u"a " + QString(100000 * s, u'`'); }},
        {"backtick runs 1 and 2", [](int s) { return QStringLiteral("` `` ").repeated(20000 * s); }},
        {"50,000 *", [](int s) { return u"a " + QString(50000 * s, u'*'); }},
        {"50,000 * apart", [](int s) { return u"a " + QStringLiteral("* a ").repeated(50000 * s); }},
        {"30,000 open links", [](int s) { return QStringLiteral("[a](").repeated(30000 * s); }},
    };
    double oneMegabyte = 0;
    for (const Shape &shape : shapes) {
        const QString once = shape.make(1), twice = shape.make(2);
        const double t1 = medianSeconds(runs, [&] { readAll(once); });
        const double t2 = medianSeconds(runs, [&] { readAll(twice); });
        std::printf("%-24s %9lld chars  %.4f s   doubled %.2f\n", shape.name, static_cast<long long>(once.size()), t1,
                    t1 > 0 ? t2 / t1 : 0.0);
        if (oneMegabyte == 0)
            oneMegabyte = t1;
    }
    printSeconds(oneMegabyte);
    return 0;
}
