#include "browser/Insights.h"

#include "core/TextFolding.h"
#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QtConcurrent>

#include <dirent.h>
#include <mutex>

namespace {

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

// At most one insertion, deletion, substitution or swap of neighbours apart.
bool withinOneEdit(const QString &a, const QString &b)
{
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    if (qAbs(la - lb) > 1)
        return false;
    qsizetype i = 0;
    while (i < la && i < lb && a.at(i) == b.at(i))
        ++i;
    if (i == la && i == lb)
        return true;
    if (la == lb) {
        if (a.mid(i + 1) == b.mid(i + 1))
            return true;
        return i + 1 < la && a.at(i) == b.at(i + 1) && a.at(i + 1) == b.at(i) && a.mid(i + 2) == b.mid(i + 2);
    }
    return la > lb ? a.mid(i + 1) == b.mid(i) : a.mid(i) == b.mid(i + 1);
}

bool nameMatches(const QString &name, const QStringList &wanted)
{
    const QStringList nameWords = foldedWords(name);
    const QString joined = nameWords.join(u' ');
    for (const QString &word : wanted) {
        if (joined.contains(word))
            continue;
        if (word.size() < 4)
            return false;
        bool near = false;
        for (const QString &candidate : nameWords) {
            if (withinOneEdit(word, candidate) || withinOneEdit(word, candidate.left(word.size()))) {
                near = true;
                break;
            }
        }
        if (!near)
            return false;
    }
    return true;
}

} // namespace

namespace Insights {

QStringList words(const QString &text)
{
    return foldedWords(text);
}

QStringList findByName(const QStringList &wanted, const QStringList &roots, double seconds, int maxResults,
                       bool foldersOnly, int depthLimit, const CancellationFlag *cancel)
{
    QStringList folded;
    for (const QString &word : wanted)
        folded.append(foldedWords(word));
    if (folded.isEmpty() || maxResults <= 0 || depthLimit <= 0)
        return {};
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    CancellationFlag never;
    std::mutex mutex;
    QStringList hits;
    TreeWalk::Options options;
    options.skipHiddenFolders = true;
    options.maxDepth = depthLimit - 1;
    const CancellationFlag &flag = cancel ? *cancel : never;
    for (const QString &root : roots) {
        if (flag.isCancelled())
            break;
        TreeWalk::walk(root, options, flag, [&](const TreeWalk::Folder &folder, int) {
            if (deadline.hasExpired() || flag.isCancelled())
                return false;
            for (const TreeWalk::Entry &entry : folder.entries) {
                if (foldersOnly && entry.type != DT_DIR)
                    continue;
                const QString name = FileNames::fromKernel(QByteArray(entry.name.data(), qsizetype(entry.name.size())));
                if (!nameMatches(name, folded))
                    continue;
                std::lock_guard guard(mutex);
                if (hits.size() >= maxResults)
                    return false;
                hits.append(FileNames::fromKernel(folder.pathOf(entry.name)));
            }
            std::lock_guard guard(mutex);
            return hits.size() < maxResults;
        });
        if (hits.size() >= maxResults || deadline.hasExpired())
            break;
    }
    return hits;
}

QFuture<QStringList> findByNameAsync(const QStringList &wanted, const QStringList &roots, double seconds,
                                     int maxResults, bool foldersOnly, int depthLimit)
{
    return QtConcurrent::run([=] { return findByName(wanted, roots, seconds, maxResults, foldersOnly, depthLimit); });
}

bool isQuestion(const QString &text)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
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
