#include "browser/Insights.h"

#include <QSet>
#include <QStringList>

namespace {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QStringList foldedWords(const QString &text)
{
    // Decomposed, so a diacritic becomes its own mark and drops out below.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    QString letters;
    letters.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.isMark())
            continue;
        letters.append(c.isLetterOrNumber() ? c : QChar(u' '));
    }
    return letters.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

namespace Insights {

bool isQuestion(const QString &text)
{
    const QString trimmed = trimSpacesAndTabs(text);
    if (trimmed.endsWith(u'?'))
        return true;
    static const QSet<QString> openers = {
        QStringLiteral("what"),    QStringLiteral("whats"),     QStringLiteral("how"),      QStringLiteral("where"),
        QStringLiteral("which"),   QStringLiteral("who"),       QStringLiteral("when"),     QStringLiteral("why"),
        QStringLiteral("can"),     QStringLiteral("could"),     QStringLiteral("would"),    QStringLiteral("is"),
        QStringLiteral("are"),     QStringLiteral("do"),        QStringLiteral("does"),     QStringLiteral("did"),
        QStringLiteral("show"),    QStringLiteral("find"),      QStringLiteral("tell"),     QStringLiteral("list"),
        QStringLiteral("give"),    QStringLiteral("count"),     QStringLiteral("explain"),  QStringLiteral("summarize"),
        QStringLiteral("organize"), QStringLiteral("clean"),    QStringLiteral("help"),     QStringLiteral("please"),
        QStringLiteral("pls"),     QStringLiteral("u"),         QStringLiteral("you"),      QStringLiteral("i"),
        QStringLiteral("my"),      QStringLiteral("any"),
    };
    const QStringList words = foldedWords(trimmed);
    return words.size() > 2 && openers.contains(words.first());
}

} // namespace Insights
