#pragma once

#include "core/CancellationFlag.h"
#include "core/Volumes.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Insights {

// How far one folder count may go. The defaults are what the search field uses.
struct FolderCountLimits
{
    double searchSeconds = 8;      // no folder is listed after this
    int resultCount = 5;           // the search stops once this many folders match
    int depthLimit = 7;            // folders deeper below a root are not listed
    qint64 maxEntries = 3'000'000; // the count stops here…
    double countSeconds = 40;      // …or here, and says it stopped early
};

// The folder name a "how many … in (the|my) NAME folder" question asks about, in lower case;
// nothing when the text is not such a question.
std::optional<QString> folderCountName(const QString &question);

// The folders below `roots` whose names hold `words` (a plain substring of the normalised
// name, or every word fuzzily found), breadth first: hidden folders, package contents,
// "Library", "node_modules", ".git", "System" and "private", and kernel, pseudo and network
// mounts are never listed. Stops before a listing once `seconds` have passed, `resultCount`
// folders matched or `cancel` (may be null) is set; every match of the last listing is kept.
// Ranked by rankFolderMatches. Blocking: call it off the main thread.
QStringList findFolders(const QStringList &roots, const QStringList &words, double seconds, int resultCount,
                        bool foldersOnly, int depthLimit, const CancellationFlag *cancel = nullptr);

// A folder whose normalised name equals `query` first, then fewer path components first;
// otherwise the found order stays.
void rankFolderMatches(QStringList &folders, const QString &query);

// Answers "how many files are in my Downloads folder?" on this computer: finds the folder by
// name (on the named external drives, else in the search roots), counts it within the limits
// and answers in Markdown with the name, the counts and the path ("~" for the home folder),
// " (stopped counting early)" when a limit or `cancel` ended the count. A folder that cannot
// be read is answered with the reason. Nothing when the text is not a folder-count question.
// Blocking: call it off the main thread.
std::optional<QString> folderCountAnswer(const QString &question, const QList<VolumeInfo> &volumes,
                                         const QStringList &roots, const CancellationFlag &cancel,
                                         const FolderCountLimits &limits = {});

// The same over the shared volume cache and search roots, on the thread pool; cancelling the
// future stops the search and the count.
QFuture<std::optional<QString>> folderCountAnswerAsync(const QString &question);

} // namespace Insights
