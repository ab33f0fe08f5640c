/*
 * Decides whether a question asks how much disk space is left and, if so, answers it in Markdown
 * from a list of volumes. spaceAnswer first turns away questions about what uses space or requests
 * to free some, then looks for a connected volume's name, then for the name of a drive that is not
 * connected, and last picks volumes by kind. No value means the question is not one for this code.
 * An answer also carries its volumes, which the suggestion list turns into rows.
 */
#include "search/SpaceAnswer.h"

#include "assistant/MarkdownBlocks.h"
#include "browser/Insights.h"
#include "core/Formatters.h"
#include "core/VolumeCache.h"

#include <QSet>

#include <cmath>

namespace Insights {

namespace {

const QSet<QString> &spaceWords()
{
    // "storage" is also in driveWords(), so by itself it counts once in both sets and passes the
    // test in spaceAnswer() that "space" alone fails.
    static const QSet<QString> set{"space", "storage", "capacity", "free", "full",
                                   "room",  "left",    "remaining", "available"};
    return set;
}

const QSet<QString> &driveWords()
{
    static const QSet<QString> set{"drive", "disk", "ssd", "hdd", "volume", "mac",
                                   "external", "internal", "usb", "storage", "macintosh"};
    return set;
}

const QSet<QString> &fillerWords()
{
    // Words that do not make a phrase a drive's name. driveName() needs one word outside this set,
    // so adding a word here stops it from naming a drive by itself.
    static const QSet<QString> set{
        "the",  "my",        "a",      "an",      "this",    "that",     "drive",     "disk",    "ssd",  "hdd",
        "volume", "external", "internal", "usb",   "mac",     "macintosh", "computer", "laptop", "system", "storage",
        "space", "left",     "free",   "now",     "right",   "available", "remaining", "here",   "folder", "it",
        "please", "pls",     "currently", "total", "hd",     "main",     "startup",   "boot",    "is",   "there",
        "how",  "much",      "our",    "your",    "ours",    "mine",     "me",        "we",      "us",   "i",
        "u",    "have",      "has",    "got",     "do",      "does",     "still",     "its",     "anymore"};
    return set;
}

// Phrases asking for space to be made rather than measured: the assistant's work, not a
// figure from the cache.
bool asksForAction(const QString &normalized, const QStringList &words)
{
    static const QStringList phrases{"free up", "clean up", "clear up", "make room", "make space", "make more",
                                     "get rid", "delete",   "remove",   "clean out", "tidy"};
    // The added spaces make phrases match whole words, also at both ends of the text: "tidy" is
    // found in "tidy my disk" but not in "untidy disk".
    const QString padded = u' ' + normalized + u' ';
    for (const QString &phrase : phrases) {
        if (padded.contains(QString(u' ' + phrase + u' ')))
            return true;
    }
    // These count as a request just at the start of the question.
    return !words.isEmpty() && (words.first() == u"help" || words.first() == u"clean" || words.first() == u"organize");
}

QStringList nameWords(const QString &name)
{
    static const QSet<QString> noise{"drive", "disk", "hd"};
    QStringList kept;
    for (const QString &word : words(name)) {
        // Length is counted in code points, not UTF-16 units. "Macintosh HD" keeps "Macintosh"
        // alone, and a name like "D1" keeps nothing.
        if (word.toUcs4().size() >= 3 && !noise.contains(word))
            kept.append(word);
    }
    return kept;
}

bool names(const QStringList &questionWords, const VolumeInfo &volume)
{
    const QStringList wanted = nameWords(volume.name);
    // A volume whose name leaves no usable word cannot be mentioned by name; the empty list must
    // not count as found.
    return !wanted.isEmpty() && allWordsFound(wanted, questionWords);
}

SpaceAnswer listAnswer(const QList<VolumeInfo> &volumes)
{
    // Both callers pass at least one volume. One gives a plain sentence, several give a bullet
    // list.
    if (volumes.size() == 1)
        return {answerLine(volumes.first()), volumes};
    QStringList lines;
    for (const VolumeInfo &volume : volumes)
        lines.append(QStringLiteral("- ") + answerLine(volume));
    return {lines.join(u'\n'), volumes};
}

SpaceAnswer missingDriveAnswer(const QString &name, const QList<VolumeInfo> &all)
{
    // The name comes from the typed question, so it is escaped before it goes into Markdown.
    QString text = QStringLiteral("**") + MarkdownText::escaped(name) + QStringLiteral("** isn't connected to this computer.");
    QList<VolumeInfo> external;
    for (const VolumeInfo &volume : all) {
        if (!volume.isInternal)
            external.append(volume);
    }
    if (external.isEmpty())
        return {text + QStringLiteral(" No external drive is connected right now."), {}};
    text += QStringLiteral(" Connected external drive") + (external.size() > 1 ? QStringLiteral("s") : QString())
            + QStringLiteral(":");
    for (const VolumeInfo &volume : external) {
        text += QStringLiteral("\n- **") + MarkdownText::escaped(volume.name) + QStringLiteral("**: ")
                + byteFormatter().string(volume.free) + QStringLiteral(" free of ")
                + byteFormatter().string(volume.total);
    }
    return {text, external};
}

} // namespace

QString answerLine(const VolumeInfo &volume)
{
    qint64 percent = 0;
    // A volume reporting no size shows 0% instead of dividing by zero. Free space above the total
    // counts as nothing used. A total of 1000 with 334 free gives 66.6, shown as 67.
    if (volume.total > 0) {
        const qint64 used = std::max<qint64>(volume.total - volume.free, 0);
        percent = std::llround(double(used) / double(volume.total) * 100.0);
    }
    return QStringLiteral("**") + MarkdownText::escaped(volume.name) + QStringLiteral("** has **")
           + byteFormatter().string(volume.free) + QStringLiteral(" free** of ") + byteFormatter().string(volume.total)
           + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("% used).");
}

// Takes what follows the last preposition as the name: "space left on my backup drive" gives the
// tail "my backup drive", where "backup" is no filler, and the result "Backup Drive". "space in
// this folder" has nothing but fillers after "in" and gives none.
std::optional<QString> driveName(const QString &question)
{
    static const QSet<QString> prepositions{"in", "on", "of", "for"};
    static const QSet<QString> articles{"the", "my", "a", "an", "this", "that"};
    const QStringList w = words(question);
    qsizetype at = -1;
    for (qsizetype i = w.size() - 1; i >= 0; --i) {
        if (prepositions.contains(w.at(i))) {
            at = i;
            break;
        }
    }
    if (at < 0 || at == w.size() - 1)
        return std::nullopt;
    QStringList tail = w.mid(at + 1);
    const bool named = std::any_of(tail.cbegin(), tail.cend(), [](const QString &word) {
        return !fillerWords().contains(word) && word.toUcs4().size() >= 2;
    });
    if (!named)
        return std::nullopt;
    // Cannot empty the list: every article is also a filler word, and at least one word is not.
    while (!tail.isEmpty() && articles.contains(tail.first()))
        tail.removeFirst();
    for (QString &word : tail) {
        // Split by code points so that a first letter outside the 16-bit range is not cut in half.
        // A one-letter word passes a size of 0 for its rest and gets an empty string.
        const QList<uint> points = word.toUcs4();
        const auto *first = reinterpret_cast<const char32_t *>(points.constData());
        word = QString::fromUcs4(first, 1).toUpper() + QString::fromUcs4(first + 1, points.size() - 1);
    }
    return tail.join(u' ');
}

std::optional<SpaceAnswer> spaceAnswer(const QString &question, const QList<VolumeInfo> &volumes)
{
    const QString n = normalize(question);
    const QStringList w = n.split(u' ', Qt::SkipEmptyParts);
    for (const char *about : {"taking up", "using space", "biggest", "largest"}) {
        if (n.contains(QLatin1String(about)))
            return std::nullopt;
    }
    // A set, so a repeated word counts once in the two tallies.
    const QSet<QString> W(w.cbegin(), w.cend());
    const qsizetype s = std::count_if(W.cbegin(), W.cend(), [](const QString &word) { return spaceWords().contains(word); });
    if (s == 0 || asksForAction(n, w))
        return std::nullopt;

    QList<VolumeInfo> named;
    // Tried before the drive-word test, so "space on backup" is answered when a volume Backup is
    // connected, although it has one space word and no drive word.
    for (const VolumeInfo &volume : volumes) {
        if (names(w, volume))
            named.append(volume);
    }
    if (!named.isEmpty())
        return listAnswer(named);

    const qsizetype d = std::count_if(W.cbegin(), W.cend(), [](const QString &word) { return driveWords().contains(word); });
    // One space word alone is too vague. "space on backup" without that volume stops here, while
    // "space left on backup" has two and goes on to the missing-drive answer.
    if (d == 0 && s == 1)
        return std::nullopt;
    if (const std::optional<QString> name = driveName(question))
        return missingDriveAnswer(*name, volumes);

    QList<VolumeInfo> picked;
    const bool external = W.contains(QStringLiteral("external")) || W.contains(QStringLiteral("usb"));
    const bool internal = W.contains(QStringLiteral("internal")) || W.contains(QStringLiteral("mac"))
                          || W.contains(QStringLiteral("macintosh"));
    for (const VolumeInfo &volume : volumes) {
        // "external" or "usb" wins over the internal words when both occur; with neither, all
        // volumes are taken.
        if (external ? !volume.isInternal : internal ? volume.isInternal : true)
            picked.append(volume);
    }
    if (picked.isEmpty()) {
        // Having no external drive is an answer in itself; for "usb" alone or the internal words,
        // an empty pick means no answer.
        if (W.contains(QStringLiteral("external")))
            return SpaceAnswer{QStringLiteral("No external drive is connected right now."), {}};
        return std::nullopt;
    }
    return listAnswer(picked);
}

std::optional<SpaceAnswer> spaceAnswer(const QString &question)
{
    // Reads the figures the shared cache holds now and starts no new measurement here.
    return spaceAnswer(question, VolumeCache::shared().values());
}

} // namespace Insights
