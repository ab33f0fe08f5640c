/*
 * Searches folder trees for entries that match a parsed query, one root after another. The walk
 * hands folders to a lambda with a worker number; matches go to Results, which drops duplicates,
 * calls the sink and enforces the limit. A full result list or a set flag ends the walk and keeps
 * later roots from starting. fileSearch runs the same search on the thread pool.
 */
#include "core/FileSearch.h"

#include "core/SearchQuery.h"
#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtConcurrentRun>
#include <QPromise>

#include <dirent.h>
#include <mutex>

namespace {

// Collects distinct results from all search threads.
class Results
{
public:
    Results(int limit, const SearchResultSink &found) : m_limit(limit), m_found(found) {}

    // False once the limit is reached: the walk stops.
    bool add(const QString &path)
    {
        std::lock_guard guard(m_mutex);
        if (m_list.size() >= m_limit)
            return false;
        if (m_seen.contains(path))
            return true;
        m_seen.insert(path);
        m_list.append(path);
        // The sink runs with the mutex held, which gives one call at a time; a slow sink therefore
        // holds up other threads with a match to add.
        if (m_found)
            m_found(path);
        // With a limit of 2 the first path returns true; the second is stored and returns false at
        // once, without waiting for a third match.
        return m_list.size() < m_limit;
    }

    bool full()
    {
        std::lock_guard guard(m_mutex);
        return m_list.size() >= m_limit;
    }

    QStringList take()
    {
        std::lock_guard guard(m_mutex);
        return std::move(m_list);
    }

private:
    const qsizetype m_limit;
    const SearchResultSink &m_found;
    std::mutex m_mutex;
    QSet<QString> m_seen;
    QStringList m_list;
};

bool inHiddenFolder(const QString &path)
{
    // The last component counts too: for the root "/home/a/.config" the walk does not skip hidden
    // folders.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace

QStringList searchFiles(const QString &query, const QStringList &roots, int limit, const CancellationFlag &flag,
                        const SearchResultSink &found)
{
    if (limit <= 0)
        return {};
    const SearchQuery parsed = SearchQuery::parse(query);
    if (parsed.isEmpty())
        return {};
    QStringList scope = roots;
    if (scope.isEmpty())
        scope.append(QDir::homePath());

    Results results(limit, found);
    for (const QString &root : std::as_const(scope)) {
        if (flag.isCancelled() || results.full())
            break;
        // Cleaned before inHiddenFolder sees it: a ".." left in the path would count as a hidden
        // folder.
        const QString clean = QDir::cleanPath(QDir::isAbsolutePath(root) ? root : QDir(root).absolutePath());
        TreeWalk::Options options;
        options.skipHiddenFolders = !inHiddenFolder(clean);
        // Reading a file costs far more than listing it: subfolders go to other threads at once,
        // and small batches keep every thread busy in a folder of a few hundred files.
        options.subfoldersFirst = true;
        options.batchSize = 256;
        // One element per worker, indexed by its number, so workers do not share buffers.
        std::vector<SearchBuffers> buffers(size_t(TreeWalk::workerCount(options)));
        TreeWalk::walk(clean, options, flag, [&](const TreeWalk::Folder &folder, int worker) {
            for (const TreeWalk::Entry &entry : folder.entries) {
                if (flag.isCancelled())
                    return false;
                SearchEntry candidate(folder.fd, entry.name, entry.type == DT_DIR, folder.path, buffers[size_t(worker)]);
                if (parsed.matches(candidate) && !results.add(FileNames::fromKernel(candidate.path())))
                    return false;
            }
            return true;
        });
    }
    return results.take();
}

QFuture<QStringList> fileSearch(const QString &query, const QStringList &roots, int limit,
                                     SearchResultSink found, std::shared_ptr<CancellationFlag> flag)
{
    if (!flag)
        flag = std::make_shared<CancellationFlag>();
    // The closure owns its copies: the caller's may be gone before the search runs, and Results
    // keeps only a reference to the sink.
    return QtConcurrent::run([query, roots, limit, found = std::move(found), flag](QPromise<QStringList> &promise) {
        flag->follow(QFuture<void>(promise.future()));
        promise.addResult(searchFiles(query, roots, limit, *flag, found));
    });
}

QFuture<QStringList> fileSearchIn(const QString &query, const QString &folder, int limit,
                                       SearchResultSink found, std::shared_ptr<CancellationFlag> flag)
{
    // The empty list selects the home folder; a list holding an empty string would resolve to the
    // working directory.
    return fileSearch(query, folder.isEmpty() ? QStringList() : QStringList{folder}, limit, std::move(found),
                           std::move(flag));
}
