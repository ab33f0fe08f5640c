/*
 * Compares typed text with names by words folded to lower case without diacritics, and searches
 * folders with that comparison. foldedWords feeds normalize, words, isQuestion and the name
 * search. Typos are tolerated in two ways: withinOneEdit is the quick check behind findByName, and
 * editDistance serves wordsMatch, which allows more for long words. findByName takes the roots one
 * after another, gathers hits under a mutex and ends early at the deadline, the hit limit or a
 * cancel.
 */
#include "browser/Insights.h"

#include "core/TextFolding.h"
#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QtConcurrentRun>

#include <algorithm>
#include <dirent.h>
#include <vector>
#include <mutex>

namespace {

QStringList foldedWords(const QString &text)
{
    // Most names are plain ASCII: fold those without the Unicode decomposition.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString letters;
    if (ascii) {
        // Output is written in place, one character for each input character; separators become
        // spaces and the split drops the empty parts, so "My_File--2" gives "my", "file", "2".
        letters.resize(text.size());
        QChar *out = letters.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
            *out++ = alnum ? c : (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : QChar(u' ');
        }
        return letters.split(u' ', Qt::SkipEmptyParts);
    }
    // Decomposed, so a diacritic becomes its own mark and drops out below.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_KD);
    letters.reserve(decomposed.size());
    for (QChar c : decomposed) {
        // A mark is dropped rather than turned into a space, otherwise "née" would fall apart into
        // two words.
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
    // Skips the common start; from here on, what follows the first difference must match exactly
    // once a single edit is accounted for.
    while (i < la && i < lb && a.at(i) == b.at(i))
        ++i;
    if (i == la && i == lb)
        return true;
    if (la == lb) {
        if (a.mid(i + 1) == b.mid(i + 1))
            return true;
        // Two neighbours swapped: "form" and "from" differ first at index 1, where "or" faces
        // "ro", and the rest "m" is equal.
        return i + 1 < la && a.at(i) == b.at(i + 1) && a.at(i + 1) == b.at(i) && a.mid(i + 2) == b.mid(i + 2);
    }
    // The longer word has one extra character at i. For "repot" and "report" i is 4, and skipping
    // the "r" leaves "t" on both sides.
    return la > lb ? a.mid(i + 1) == b.mid(i) : a.mid(i) == b.mid(i + 1);
}

bool nameMatches(const QString &name, const QStringList &wanted)
{
    const QStringList nameWords = foldedWords(name);
    const QString joined = nameWords.join(u' ');
    for (const QString &word : wanted) {
        // A plain substring is enough, so part of a word matches too. A wanted word holds no
        // space, so it cannot match across two words of the name.
        if (joined.contains(word))
            continue;
        if (word.size() < 4)
            return false;
        bool near = false;
        for (const QString &candidate : nameWords) {
            // The second test compares with the start of a longer word: "repart" is too short for
            // "reporting" but one substitution away from its first six letters, "report".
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

QString normalize(const QString &text)
{
    return foldedWords(text).join(u' ');
}

QStringList words(const QString &text)
{
    return foldedWords(text);
}

int editDistance(const QString &a, const QString &b)
{
    const QList<uint> s = a.toUcs4();
    const QList<uint> t = b.toUcs4();
    // Two rows of the distance table suffice. previous[j] is the distance between the characters
    // of s handled so far and the first j of t, so it starts as 0, 1, 2 and so on.
    std::vector<int> previous(size_t(t.size()) + 1), current(size_t(t.size()) + 1);
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 0; i < s.size(); ++i) {
        current[0] = int(i) + 1;
        for (qsizetype j = 0; j < t.size(); ++j) {
            const int substitution = previous[size_t(j)] + (s[i] == t[j] ? 0 : 1);
            current[size_t(j) + 1] = std::min({previous[size_t(j) + 1] + 1, current[size_t(j)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap at the end of each round leaves the finished row in previous. For an empty s the
    // loop does not run and the answer is the length of t.
    return previous.back();
}

// Characters, not UTF-16 units: a letter outside the first plane is one. No copy: this runs
// for every folder name a search passes.
static qsizetype characterCount(const QString &s)
{
    return s.size() - std::count_if(s.cbegin(), s.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

bool wordsMatch(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const qsizetype la = characterCount(a);
    const qsizetype lb = characterCount(b);
    if (la < 4 || lb < 4)
        return false;
    if (a.startsWith(b) || b.startsWith(a))
        return true;
    // editDistance counts a swap of neighbours as two edits, so "document" and "docmuent" match
    // with eight letters, while "form" and "from" do not with four.
    const int allowed = std::max(la, lb) >= 8 ? 2 : 1;
    // The distance is at least the difference in length, so hopeless pairs skip the table.
    if (std::abs(la - lb) > allowed)
        return false;
    return editDistance(a, b) <= allowed;
}

bool fuzzyContains(const QStringList &words, const QString &word)
{
    return std::any_of(words.cbegin(), words.cend(), [&word](const QString &w) { return wordsMatch(w, word); });
}

bool allWordsFound(const QStringList &wanted, const QStringList &words)
{
    return std::all_of(wanted.cbegin(), wanted.cend(), [&words](const QString &w) { return fuzzyContains(words, w); });
}

QStringList findByName(const QStringList &wanted, const QStringList &roots, double seconds, int maxResults,
                       bool foldersOnly, int depthLimit, const CancellationFlag *cancel)
{
    // Folding can split one wanted entry into several words or leave none. An empty list has to
    // return here, because nameMatches accepts every name when nothing is wanted.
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
    // The root is level 0, so a limit of 1 lists the root's own items and goes no deeper.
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
                // Checked again under the lock for every hit, so the list cannot grow past
                // maxResults even when callbacks overlap.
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
    // The arguments are captured by value and outlive the caller. The deadline counts from when
    // the task starts, not from this call, and no cancel flag is passed.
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
    // More than two words are needed, so "show photos" stays a name filter while "show my photos"
    // is a question.
    return words.size() > 2 && openers.contains(words.first());
}

} // namespace Insights
