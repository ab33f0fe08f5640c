/*
 * Answers a typed question about how many files a folder holds by looking at the local disk.
 * folderCountAnswer takes the folder name out of the text, chooses the roots to search, lets
 * findFolders walk them breadth first through listFolder, and counts only the best-ranked match.
 * One cancellation flag runs through both the walk and the count, but each has its own time limit.
 * folderCountAnswerAsync gathers the volumes and roots on the calling thread, then runs the same
 * steps on the thread pool.
 */
#include "search/FolderCountAnswer.h"

#include "assistant/MarkdownBlocks.h"
#include "browser/Insights.h"
#include "core/FileFacts.h"
#include "core/FolderListing.h"
#include "core/FolderStats.h"
#include "core/Formatters.h"
#include "platform/FileNames.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "core/VolumeCache.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrentRun>
#include <QPromise>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Insights {

namespace {

// Mount points a search or count never enters: the kernel's and other pseudo file systems,
// network mounts and the gvfs folder of shares.
QSet<QString> unwalkedMounts(const MountTable &table)
{
    QSet<QString> skipped;
    for (const MountEntry &entry : table.entries()) {
        if (isPseudoFileSystem(entry.fsType) || isKernelFileSystem(entry.fsType) || isNetworkFileSystem(entry.fsType)
            || entry.fsType.startsWith(QLatin1String("fuse.gvfs")))
            skipped.insert(entry.mountPoint);
    }
    // Added by path, so the shares stay out even when no entry's type begins with "fuse.gvfs".
    if (const QString gvfs = table.gvfsFolder(); !gvfs.isEmpty())
        skipped.insert(gvfs);
    return skipped;
}

// Exact, case-sensitive names. They only stop the walk from going below such a folder: "Library"
// itself can still be a match.
bool isSkipName(const QString &name)
{
    static const QSet<QString> names{"Library", "node_modules", ".git", "System", "private"};
    return names.contains(name);
}

// Counts slashes, so it expects absolute paths without a trailing one: "/home/u/Docs" gives 3.
int depthOf(const QString &path)
{
    return int(path.count(u'/'));
}

QString tildePath(const QString &path)
{
    const QString &home = homeFolderPath();
    if (path == home)
        return QStringLiteral("~");
    // The rest of the path keeps its leading slash: with the home folder "/home/u", "/home/u/Docs"
    // becomes "~/Docs".
    if (isPathInside(path, home))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

std::optional<QString> folderCountName(const QString &question)
{
    const QString n = normalize(question);
    if (!n.contains(QLatin1String("how many")))
        return std::nullopt;
    // The lazy group ends the name at the first " folder" after it, and the word boundary keeps
    // the "in" of a word like "cabin" from starting a match.
    static const QRegularExpression phrase(QStringLiteral("\\bin (the |my )?(.+?) folder"));
    const QRegularExpressionMatch match = phrase.match(n);
    if (!match.hasMatch())
        return std::nullopt;
    static const QRegularExpression lead(QStringLiteral("^in (the |my )?"));
    static const QRegularExpression trail(QStringLiteral(" folder$"));
    // Starts from the whole match and cuts both ends: "in my downloads folder" loses "in my ",
    // then " folder", and leaves "downloads".
    QString name = match.captured(0);
    name.remove(lead);
    name.remove(trail);
    return name;
}

// `query` must already be normalised, since only the folder names are normalised here. For "work",
// "/home/u/a/b/work" goes before "/home/u/work old" although it is deeper.
void rankFolderMatches(QStringList &folders, const QString &query)
{
    std::stable_sort(folders.begin(), folders.end(), [&query](const QString &a, const QString &b) {
        const bool exactA = normalize(itemName(a)) == query;
        const bool exactB = normalize(itemName(b)) == query;
        if (exactA != exactB)
            return exactA;
        return depthOf(a) < depthOf(b);
    });
}

namespace {

// One folder's listing: the children that match, and the plain folders to list next.
struct Listed
{
    QStringList matches;
    QStringList children;
};

// A folder that cannot be opened gives an empty result, so one unreadable folder does not end the
// walk.
Listed listFolder(const QString &folder, const QStringList &wanted, const QString &query, bool foldersOnly,
                  const QSet<QString> &unwalked)
{
    Listed listed;
    DIR *dir = ::opendir(FileNames::toKernel(folder).constData());
    if (!dir)
        return listed;
    // Borrowed from `dir`: closedir() closes it, so it must not be closed on its own.
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, "." and ".."
        unsigned char type = entry->d_type;
        // Some file systems leave the type unset, so it is asked for here. Links are not followed,
        // so a link to a folder does not count as a folder and cannot lead the walk in a circle.
        // Whatever is not a folder becomes DT_REG, as the code below only asks "folder or not".
        if (type == DT_UNKNOWN) {
            struct stat facts {};
            if (::fstatat(fd, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(facts.st_mode) ? DT_DIR : DT_REG;
        }
        if (foldersOnly && type != DT_DIR)
            continue;
        const QString name = FileNames::fromKernel(QByteArrayView(entry->d_name, qsizetype(std::strlen(entry->d_name))));
        // A package is a folder on disk but is treated as one item: it is not listed, and with
        // `foldersOnly` it cannot match either.
        const bool plainFolder = type == DT_DIR && !isPackageName(name);
        if (foldersOnly && !plainFolder)
            continue;
        // Below "/" a plain join would give "//usr", which would equal none of the mount points in
        // `unwalked`.
        const QString path = folder == QLatin1String("/") ? QString(u'/' + name) : QString(folder + u'/' + name);
        const QStringList nameWords = words(name);
        // Without the check on `wanted`, an empty query would match every name, because each
        // string contains the empty one.
        if (!nameWords.isEmpty() && !wanted.isEmpty()
            && (nameWords.join(u' ').contains(query) || allWordsFound(wanted, nameWords)))
            listed.matches.append(path);
        if (plainFolder && !isSkipName(name) && !unwalked.contains(path))
            listed.children.append(path);
    }
    ::closedir(dir);
    return listed;
}

} // namespace

QStringList findFolders(const QStringList &roots, const QStringList &wanted, double seconds, int resultCount,
                        bool foldersOnly, int depthLimit, const CancellationFlag *cancel)
{
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    const QSet<QString> unwalked = unwalkedMounts(MountTable::current());
    const QString query = wanted.join(u' ');
    // One thread: listing folders of one disk side by side measured slower than in turn.
    std::deque<std::pair<QString, int>> queue;
    // Cleaned paths have no trailing slash, so the children's paths join properly and compare with
    // mount points. The roots are neither matched nor checked against `unwalked`; the caller must
    // drop those it does not want walked.
    for (const QString &root : roots)
        queue.emplace_back(QDir::cleanPath(root), 0);
    QStringList results;
    while (results.size() < resultCount && !queue.empty()) {
        if (deadline.hasExpired() || (cancel && cancel->isCancelled()))
            break;
        // A copy, not a reference: pop_front() destroys the element on the next line.
        const auto [folder, depth] = queue.front();
        queue.pop_front();
        const Listed listed = listFolder(folder, wanted, query, foldersOnly, unwalked);
        results += listed.matches;
        // Roots have depth 0. With a limit of 7, a folder seven levels down is still listed and
        // its children can match, but they are not queued.
        if (depth < depthLimit) {
            for (const QString &child : listed.children)
                queue.emplace_back(child, depth + 1);
        }
    }
    // Ranks only what was found before the walk stopped; a better name further down is not looked
    // for.
    rankFolderMatches(results, query);
    return results;
}

std::optional<QString> folderCountAnswer(const QString &question, const QList<VolumeInfo> &volumes,
                                         const QStringList &searchRoots, const CancellationFlag &cancel,
                                         const FolderCountLimits &limits)
{
    const std::optional<QString> name = folderCountName(question);
    if (!name)
        return std::nullopt;
    const QStringList asked = normalize(question).split(u' ', Qt::SkipEmptyParts);
    QList<VolumeInfo> namedDrives;
    // An external drive counts as named when all its words of three or more characters are found
    // in the question. For "WD Backup" only "backup" is needed; a drive with only shorter words is
    // never picked.
    for (const VolumeInfo &volume : volumes) {
        if (volume.isInternal)
            continue;
        QStringList nameWords;
        for (const QString &word : words(volume.name)) {
            if (word.toUcs4().size() >= 3)
                nameWords.append(word);
        }
        if (!nameWords.isEmpty() && allWordsFound(nameWords, asked))
            namedDrives.append(volume);
    }
    QStringList roots;
    if (!namedDrives.isEmpty()) {
        for (const VolumeInfo &volume : namedDrives)
            roots.append(volume.path);
    } else {
        roots = searchRoots;
    }
    // A network share is never walked: a count there could take minutes or hang.
    const MountTable table = MountTable::current();
    // If this empties the list, the walk finds nothing and the answer is that the folder was not
    // found.
    roots.removeIf([&table](const QString &root) { return table.isOnNetworkFileSystem(root) || table.isNetworkVolume(root); });

    const QStringList q = words(*name);
    const QStringList found = q.isEmpty() ? QStringList()
                                          : findFolders(roots, q, limits.searchSeconds, limits.resultCount, true,
                                                        limits.depthLimit, &cancel);
    // Also reached when the search ran out of time or was cancelled before its first match; the
    // text is the same.
    if (found.isEmpty()) {
        QString text = QStringLiteral("I couldn't find a folder named **") + MarkdownText::escaped(*name)
                       + QStringLiteral("**");
        if (!namedDrives.isEmpty()) {
            QStringList names;
            for (const VolumeInfo &volume : namedDrives)
                names.append(MarkdownText::escaped(volume.name));
            text += QStringLiteral(" on ") + names.join(QStringLiteral(", "));
        }
        return text + u'.';
    }

    const QString target = found.first();
    const QString shown = MarkdownText::escaped(locationDisplayName(target));
    const QString where = QStringLiteral("\n\n") + MarkdownText::codeSpan(tildePath(target));
    // An unreadable folder has no count to give: say why rather than "0 files".
    const int fd = ::open(FileNames::toKernel(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The descriptor only tests whether the folder opens, as folderStats takes the path. errno is
    // read first, before another call can change it.
    if (fd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return QStringLiteral("I couldn't count the files in **") + shown + QStringLiteral("**: ") + reason
               + u'.' + where;
    }
    ::close(fd);
    // The count's time starts here, apart from the search's, so by default the two may take about
    // 8 and 40 seconds.
    const FolderStats stats = folderStats(target, cancel, limits.maxEntries, limits.countSeconds);
    return QStringLiteral("**") + shown + QStringLiteral("** has **")
           + formatCounted(stats.files, QStringLiteral("file"), QStringLiteral("files")) + QStringLiteral("** in ")
           + formatCounted(stats.folders, QStringLiteral("folder"), QStringLiteral("folders")) + QStringLiteral(", ")
           + byteFormatter().string(stats.bytes) + QStringLiteral(" in total")
           + (stats.truncated ? QStringLiteral(" (stopped counting early)") : QString()) + u'.' + where;
}

QFuture<std::optional<QString>> folderCountAnswerAsync(const QString &question)
{
    // Both lists are read before the task starts and captured by value, so the worker uses its own
    // copies.
    const QList<VolumeInfo> volumes = VolumeCache::shared().values();
    const QStringList roots = searchRoots();
    return QtConcurrent::run([question, volumes, roots](QPromise<std::optional<QString>> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(folderCountAnswer(question, volumes, roots, flag));
    });
}

} // namespace Insights
