// The tools that let the model see what exists without reading any file: one folder's
// listing, Velto's search and the forgiving name search. They answer with one line per
// item, fields separated by tabs, and never show or count a private item.
#include "ai/AgentTool.h"

#include "ai/PrivacyFilter.h"
#include "browser/Insights.h"
#include "core/FileFacts.h"
#include "core/FileSearch.h"
#include "core/FolderListing.h"
#include "core/SortKey.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "core/VolumeCache.h"

namespace {

constexpr qsizetype listingLineCap = 400;
constexpr int searchHitLimit = 150;
constexpr int nameMatchLimit = 40;
constexpr double nameSearchSeconds = 8;
constexpr int nameSearchDepth = 7;

bool isPlainFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

// What a listing leaves for the model: the entries after the privacy filter (the count)
// and the lines of the first 400 by name.
struct ListedFolder
{
    QString error;
    qsizetype count = 0;
    QStringList lines;
};

ListedFolder listForModel(const QString &folder, bool includeHidden)
{
    FolderListing listing = listFolderNow(folder, includeHidden);
    if (!listing.ok())
        return {listing.error, 0, {}};
    QList<FileItem> items = withoutPrivateItems(listing.items);
    // Stable: names that compare equal keep the listing's order.
    sortItems(items, {SortKeys::comparator(SortKey::name, true)});
    ListedFolder listed;
    listed.count = items.size();
    for (qsizetype i = 0; i < std::min(items.size(), listingLineCap); ++i) {
        const FileItem &item = items[i];
        const bool folderLine = isPlainFolder(item);
        QString line = (folderLine ? QStringLiteral("[dir] ") : QString()) + item.name + QLatin1Char('\t')
                       + (folderLine ? QString() : AgentTools::sizeText(item.size)) + QLatin1Char('\t')
                       + AgentTools::isoText(item.modified);
        if (!item.tags.isEmpty())
            line += QStringLiteral("\ttags:") + item.tags.join(QStringLiteral(", "));
        listed.lines.append(line);
    }
    return listed;
}

QStringList searchHitLines(const QString &query, const QString &scope, const CancellationFlag &stop)
{
    QStringList hits = searchFiles(query, {scope}, searchHitLimit, stop);
    if (hits.isEmpty() && !query.contains(QLatin1String("kMD")) && !stop.isCancelled()) {
        // Nothing by names and contents: once more by name alone, quotes dropped so they
        // cannot end the pattern. A blank pattern would match every name, so it is not tried.
        const QString pattern = QString(query).remove(QLatin1Char('"'));
        if (!pattern.trimmed().isEmpty())
            hits = searchFiles(QStringLiteral("kMDItemFSName == \"*%1*\"cd").arg(pattern), {scope}, searchHitLimit,
                               stop);
    }
    QStringList lines;
    for (const QString &hit : withoutPrivatePaths(hits)) {
        // A hit by contents says what the file holds: a key or credentials file found by a
        // piece of its secret would let the model read the secret a guess at a time.
        if (stop.isCancelled())
            break;
        if (fileHoldsSecret(hit))
            continue;
        const FileItem item = makeFileItem(hit);
        lines.append(hit + QLatin1Char('\t')
                     + (isPlainFolder(item) ? QStringLiteral("folder") : AgentTools::sizeText(item.size))
                     + QLatin1Char('\t') + AgentTools::isoText(item.modified));
    }
    return lines;
}

// What a name search found, and in which of the roots it looked.
struct NamedItems
{
    QStringList roots;      // the roots that are not private, each marked when unreadable
    bool allPrivate = false;
    QStringList matches;    // paths, in the search's order
    QStringList lines;
};

NamedItems findForModel(const QString &name, const QStringList &roots, bool foldersOnly, const CancellationFlag &stop)
{
    NamedItems found;
    QStringList searched;
    for (const QString &root : roots) {
        if (isPrivateResolvingSymlinks(root))
            continue;
        searched.append(root);
        // A root that cannot be opened is said so, never passed off as holding nothing.
        found.roots.append(folderOpenError(root) ? root + QStringLiteral(" (could not be read)") : root);
    }
    if (searched.isEmpty()) {
        found.allPrivate = true;
        return found;
    }
    const QStringList words = Insights::words(name);
    if (words.isEmpty())
        return found;
    found.matches = withoutPrivatePaths(Insights::findByName(words, searched, nameSearchSeconds, nameMatchLimit,
                                                             foldersOnly, nameSearchDepth, &stop));
    for (const QString &match : std::as_const(found.matches)) {
        const FileItem item = makeFileItem(match);
        const bool folderLine = isPlainFolder(item);
        found.lines.append((folderLine ? QStringLiteral("[dir] ") : QString()) + match + QLatin1Char('\t')
                           + (folderLine ? QString() : AgentTools::sizeText(item.size)));
    }
    return found;
}

} // namespace

QFuture<QString> AgentTools::listDirectory(const ToolCall &call)
{
    const std::optional<QString> folder = call.path();
    if (!folder)
        return ToolCall::done(pathRequiredText());
    const bool includeHidden = call.boolean(QStringLiteral("include_hidden")).value_or(false);
    return unlessPrivateFolder(call, *folder, [call, folder = *folder, includeHidden] {
        call.setStatus(QStringLiteral("Listing ") + itemName(folder) + QStringLiteral("…"));
        return call.offMainThread([folder, includeHidden] { return listForModel(folder, includeHidden); },
                                  [call, folder](const ListedFolder &listed) -> QString {
                                      if (!listed.error.isEmpty())
                                          return QStringLiteral("error: ") + listed.error;
                                      call.setStepDetail(QStringLiteral("Listed ") + call.shortened(folder)
                                                         + QStringLiteral(" (") + QString::number(listed.count)
                                                         + (listed.count == 1 ? QStringLiteral(" item)")
                                                                              : QStringLiteral(" items)")));
                                      QString header = folder + QStringLiteral(" — ") + QString::number(listed.count)
                                                       + QStringLiteral(" items");
                                      if (listed.count > listingLineCap)
                                          header += QStringLiteral(" (first %1 shown)").arg(listingLineCap);
                                      return header + QLatin1Char('\n') + listed.lines.join(QLatin1Char('\n'));
                                  });
    });
}

QFuture<QString> AgentTools::searchFiles(const ToolCall &call)
{
    const QString query = call.string(QStringLiteral("query")).value_or(QString());
    const QString scope = call.path(QStringLiteral("scope")).value_or(call.baseFolder);
    return unlessPrivateFolder(call, scope, [call, query, scope] {
        call.setStatus(QStringLiteral("Searching for ") + query + QStringLiteral("…"));
        return call.offMainThread([query, scope](const CancellationFlag &stop) { return searchHitLines(query, scope, stop); },
                                  [call, query, scope](const QStringList &lines) -> QString {
                                      call.setStepDetail(QStringLiteral("Search “") + query + QStringLiteral("” in ")
                                                         + call.shortened(scope) + QStringLiteral(": ")
                                                         + QString::number(lines.size()) + QStringLiteral(" hits"));
                                      return lines.isEmpty() ? QStringLiteral("No results.")
                                                             : lines.join(QLatin1Char('\n'));
                                  });
    });
}

QFuture<QString> AgentTools::findByName(const ToolCall &call)
{
    const QString name = call.string(QStringLiteral("name")).value_or(QString());
    const bool foldersOnly = call.boolean(QStringLiteral("folders_only")).value_or(false);
    QStringList roots;
    if (const std::optional<QString> scope = call.path(QStringLiteral("scope")))
        roots.append(*scope);
    else
        roots = Insights::searchRoots(call.volumes ? *call.volumes : Insights::VolumeCache::shared(), Settings::shared());
    // Stopping the run stops the walk.
    return call.offMainThread([name, roots, foldersOnly](const CancellationFlag &stop) {
                                  return findForModel(name, roots, foldersOnly, stop);
                              },
                              [call, name](const NamedItems &found) -> QString {
                                  if (found.allPrivate)
                                      return privateFolderText();
                                  if (found.matches.isEmpty()) {
                                      call.setStepDetail(QStringLiteral("No match for “") + name + QStringLiteral("”"));
                                      return QStringLiteral("No items named like “") + name + QStringLiteral("” in ")
                                             + found.roots.join(QStringLiteral(", "))
                                             + QStringLiteral(". Try another spelling or scope.");
                                  }
                                  const qsizetype count = found.matches.size();
                                  call.setStepDetail(QStringLiteral("Found ") + QString::number(count)
                                                     + (count == 1 ? QStringLiteral(" match: ") : QStringLiteral(" matches: "))
                                                     + call.shortened(found.matches.first()));
                                  return found.lines.join(QLatin1Char('\n'));
                              });
}
