/*
 * Turns a folder into the music player's list of tracks and finds a chosen file in it.
 * audioFilesInFolder filters one listing, cheapest test first, and passes what is left to
 * sortTrackPaths, which orders by keys worked out beforehand. startPosition searches a finished
 * list without changing it. Nothing is kept between calls.
 */
#include "music/AudioFiles.h"

#include "browser/BrowserState.h"
#include "core/FolderListing.h"
#include "core/SortKey.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/SymbolicLinks.h"

#include <QStringView>

#include <algorithm>

#include <sys/stat.h>

namespace {

bool startsWithNumber(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Read as UTF-32, so a digit stored as a surrogate pair is judged as one character.
    const char32_t first = QStringView(name).toUcs4().constFirst();
    return QChar::isNumber(first);
}

bool leadsToRegularFile(const QString &path)
{
    // stat follows links, so the target is judged; a broken link makes it fail and gives false.
    struct stat st;
    return ::stat(FileNames::toKernel(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QStringList audioFilesInFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const FolderListing listing = listFolderNow(folder, false);
    if (!listing.error.isEmpty())
        return {};
    QStringList files;
    for (const FileItem &item : listing.items) {
        if (item.name.startsWith(QLatin1Char('.')) || item.isHidden || item.isDirectory)
            continue;
        const QString path = item.path();
        if (!isAudioFile(path))
            continue;
        if (item.isSymlink && !leadsToRegularFile(path))
            continue;
        files.append(path);
    }
    sortTrackPaths(files);
    return files;
}

void sortTrackPaths(QStringList &paths)
{
    // Each name's key is made once here, not again at every comparison.
    struct Keyed
    {
        bool number;
        QCollatorSortKey key;
        QString path;
    };
    const QCollator &collator = SortKeys::standardCollator();
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (const QString &path : std::as_const(paths)) {
        const QString name = itemName(path);
        keyed.push_back({startsWithNumber(name), collator.sortKey(name), path});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.number != b.number)
            return !a.number;
        return a.key.compare(b.key) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        paths[qsizetype(i)] = keyed[i].path;
}

std::optional<qint64> startPosition(const QStringList &paths, const QString &start)
{
    // The whole list is tried without resolving links first, so the path itself wins over an
    // earlier link that leads to the same file.
    const QString wanted = standardizedPath(start);
    for (qint64 i = 0; i < paths.size(); ++i) {
        if (standardizedPath(paths.at(i)) == wanted)
            return i;
    }
    const QString resolved = resolveLinks(start);
    for (qint64 i = 0; i < paths.size(); ++i) {
        if (resolveLinks(paths.at(i)) == resolved)
            return i;
    }
    return std::nullopt;
}
