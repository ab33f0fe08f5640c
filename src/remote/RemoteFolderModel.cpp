/*
 * Keeps the state of one folder on an ssh host and changes it by running small shell scripts
 * there. Listings pass through load() and applyListing(), where a counter drops answers that a
 * later request has overtaken. Changes pass through perform(), which runs a script and then lists
 * the folder again, while uploads and downloads become jobs for the transfer queue. The ssh runs
 * sit on a pool of their own, and their continuations come back to the model's thread, so members
 * are touched only there. What the table shows is a cached, filtered and sorted copy of the
 * entries, which must be dropped whenever something it depends on changes.
 */
#include "remote/RemoteFolderModel.h"

#include "core/SortKey.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "transfers/SshDownload.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferJob.h"

#include <QCollator>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/stat.h>

namespace {

// ssh runs wait on the network for up to 40 s each: they get threads of their own, so the
// shared pool stays free for local listings.
QThreadPool &remotePool()
{
    // Made on first use and never deleted: the destructor of a QThreadPool waits for its running
    // tasks, and the program's exit should not hang on a slow host.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(8);
        return made;
    }();
    return *pool;
}

// Everything is captured by value, because the run may last longer than the caller's variables.
// The model itself is not touched on the pool thread.
QFuture<RemoteShell::Output> runOnPool(const QString &host, const QString &script, const QStringList &args)
{
    return QtConcurrent::run(&remotePool(), [host, script, args] {
        return RemoteShell::run(host, script, args, RemoteShell::defaultTimeLimit);
    });
}

// A future that already has its result, for the paths that stop before any remote work. Callers
// can then treat a refusal and a real run alike.
template<typename T>
QFuture<T> finished(const T &value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// Takes off spaces and tabs only, not line breaks as QString::trimmed() would. Blanks inside stay:
// “ a b ” gives “a b”, and a text of blanks alone gives an empty one, which the filter reads as no
// filter.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// "“name”" for one item, "N items" for several.
QString namedItems(const QStringList &names)
{
    if (names.size() == 1)
        return QStringLiteral("“") + FileNames::shown(names.constFirst()) + QStringLiteral("”");
    return QString::number(names.size()) + QStringLiteral(" items");
}

} // namespace

RemoteFolderModel::RemoteFolderModel(QString host, const std::optional<QString> &path, RemoteHooks hooks,
                                     bool showHidden, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_host(std::move(host))
    , m_hooks(std::move(hooks))
    , m_showHidden(showHidden)
{
    // Without a path the script gets an empty one, and the folder shown is whatever the listing
    // reports. The signals of this first load's start reach no one, since nothing can be connected
    // yet; a view has to read the current state when it is made.
    load(path.value_or(QString()), false);
}

RemoteFolderModel::~RemoteFolderModel() = default;

QString RemoteFolderModel::shownHost() const
{
    return displayHost(m_host);
}

// Like the other setters, it stays silent when nothing changes. A listener that writes back the
// value it was just told of therefore does not start a loop.
void RemoteFolderModel::setSelection(const QSet<QString> &names)
{
    if (names == m_selection)
        return;
    m_selection = names;
    Q_EMIT selectionChanged();
}

void RemoteFolderModel::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void RemoteFolderModel::setStatus(const std::optional<QString> &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void RemoteFolderModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void RemoteFolderModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // The cache goes before the signal, because listeners such as the table's model read
    // visibleEntries() from within it.
    invalidateVisible();
    Q_EMIT filterChanged();
}

void RemoteFolderModel::setSortOrder(const QList<SortComparator> &order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    invalidateVisible();
    Q_EMIT sortOrderChanged();
}

void RemoteFolderModel::setShowHidden(bool show)
{
    if (show == m_showHidden)
        return;
    m_showHidden = show;
    invalidateVisible();
    Q_EMIT showHiddenChanged();
}

// Drops the filtered and sorted copy; the next visibleEntries() builds it anew. Needed after each
// change of the entries, the filter, the sort order or the hidden setting.
void RemoteFolderModel::invalidateVisible()
{
    m_visible.reset();
}

// --- Listing -------------------------------------------------------------------------------

void RemoteFolderModel::load(const QString &path, bool push, std::optional<HistoryAction> action)
{
    // Numbers the request. An earlier run is not stopped, only ignored when it ends: if request 4
    // for /a is slow and request 5 for /b has started, the answer to 4 no longer matches the
    // counter.
    const int generation = ++m_loadGeneration;
    // An explicit action wins over push; the history steps pass both.
    const HistoryAction chosen = action.value_or(push ? HistoryAction::push : HistoryAction::none);
    setLoading(true);
    setError(std::nullopt);
    const QPointer<RemoteFolderModel> self(this);
    // Giving this as the context brings the continuation back to the model's thread, where members
    // may be changed and signals reach the widgets directly.
    runOnPool(m_host, remoteListingScript(), {path}).then(this, [self, generation, chosen](const RemoteShell::Output &output) {
        if (self)
            self->applyListing(generation, chosen, output);
    });
}

void RemoteFolderModel::applyListing(int generation, HistoryAction action, const RemoteShell::Output &output)
{
    // Leaves before the loading flag is cleared, since the newer request is still running and will
    // clear it.
    if (generation != m_loadGeneration)
        return;
    setLoading(false);
    // Both a zero exit status and readable output are required. Otherwise the path, entries,
    // selection and history stay as they were, so an earlier listing remains on show beside the
    // error.
    const std::optional<RemoteListing> listing = output.status == 0 ? parseRemoteListing(output.out) : std::nullopt;
    if (!listing) {
        setError(sshErrorMessage(output.status, output.err, shownHost()));
        Q_EMIT loadFinished(false);
        if (isUnknownHostKey(output.err))
            offerHostKey();
        return;
    }
    const QString old = m_path;
    // History moves only here, once the folder has really been listed, so a failed step loses
    // nothing. At /a/b with /a behind it, a step back takes /a off m_back, puts /a/b on m_forward
    // and shows /a.
    switch (action) {
    case HistoryAction::push:
        // The first listing has no old folder to remember, and listing the same folder again adds
        // no step and keeps the forward list. The folder compared is the one the host reported,
        // not the one asked for.
        if (!old.isEmpty() && old != listing->folder) {
            m_back.append(old);
            m_forward.clear();
        }
        break;
    case HistoryAction::back:
        if (!m_back.isEmpty()) {
            m_back.removeLast();
            m_forward.append(old);
        }
        break;
    case HistoryAction::forward:
        if (!m_forward.isEmpty()) {
            m_forward.removeLast();
            m_back.append(old);
        }
        break;
    case HistoryAction::none:
        break;
    }
    m_path = listing->folder;
    m_os = listing->system;
    m_all = listing->entries;
    QSet<QString> names;
    for (const RemoteEntry &entry : std::as_const(m_all))
        names.insert(entry.name);
    // Has to be worked out before the intersection below, which removes the very names it looks
    // for.
    const bool selectionShrank = !m_selection.isEmpty() && !names.contains(m_selection);
    m_selection.intersect(names);
    invalidateVisible();
    Q_EMIT listingChanged();
    // Sent after listingChanged, so the table already has its new rows when the selection is
    // applied to them.
    if (selectionShrank)
        Q_EMIT selectionChanged();
    Q_EMIT loadFinished(true);
}

// Runs in three stages: the keys are scanned on the pool, the question is asked on the model's
// thread, and an accepted key is stored on the pool again. Only then is the folder listed once
// more. A refusal leaves the error of the failed listing in place.
void RemoteFolderModel::offerHostKey()
{
    // Asked once per connection: a refused key stays refused until the person connects again.
    if (m_askedHostKey || !m_hooks.trustHostKey)
        return;
    m_askedHostKey = true;
    const QPointer<RemoteFolderModel> self(this);
    QtConcurrent::run(&remotePool(), [host = m_host] {
        QString error;
        std::optional<HostKeyOffer> offer = scanHostKeys(host, &error);
        return std::make_pair(offer, error);
    }).then(this, [self](const std::pair<std::optional<HostKeyOffer>, QString> &scanned) {
        if (!self)
            return;
        if (!scanned.first) {
            self->setError(scanned.second);
            return;
        }
        if (!self->m_hooks.trustHostKey(*scanned.first))
            return;
        QtConcurrent::run(&remotePool(), [offer = *scanned.first] { return trustHostKeys(offer); })
            .then(self.data(), [self](const QString &problem) {
                if (!self)
                    return;
                // An empty string means the keys were stored; any other text is the problem to
                // show.
                if (!problem.isEmpty())
                    self->setError(problem);
                else
                    self->reload();
            });
    });
}

void RemoteFolderModel::reload()
{
    load(m_path, false);
}

// The entry is not taken off the list here; applyListing() does that when the folder arrives. A
// second call before then asks for the same folder again and still makes one step.
void RemoteFolderModel::stepBack()
{
    if (!m_back.isEmpty())
        load(m_back.constLast(), true, HistoryAction::back);
}

void RemoteFolderModel::stepForward()
{
    if (!m_forward.isEmpty())
        load(m_forward.constLast(), true, HistoryAction::forward);
}

void RemoteFolderModel::goUp()
{
    if (m_path == QLatin1String("/"))
        return;
    // Cuts at the last slash: /srv/www gives /srv. For /srv the cut leaves nothing, which stands
    // for the root.
    QString up = m_path.left(m_path.lastIndexOf(QLatin1Char('/')));
    if (up.isEmpty())
        up = QStringLiteral("/");
    load(up, true);
}

QString RemoteFolderModel::childPath(const QString &name) const
{
    return m_path == QLatin1String("/") ? QLatin1Char('/') + name : m_path + QLatin1Char('/') + name;
}

QList<std::pair<QString, QString>> RemoteFolderModel::crumbs() const
{
    QList<std::pair<QString, QString>> crumbs{{QStringLiteral("/"), QStringLiteral("/")}};
    QString accumulated;
    for (const QString &piece : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        accumulated += QLatin1Char('/') + piece;
        crumbs.append({piece, accumulated});
    }
    return crumbs;
}

// Searches all entries, not just the visible ones, so rename() also notices a clash with a name
// that the filter or the hidden setting keeps out of sight.
std::optional<RemoteEntry> RemoteFolderModel::entry(const QString &name) const
{
    for (const RemoteEntry &entry : m_all) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

// Builds the list on the first call after a change and returns the cached one until the next. The
// reference points into that cache, so it must not be kept beyond the next change.
const QList<RemoteEntry> &RemoteFolderModel::visibleEntries() const
{
    if (m_visible)
        return *m_visible;
    const QString needle = trimmedBlanks(m_filter);
    QList<RemoteEntry> kept;
    kept.reserve(m_all.size());
    for (const RemoteEntry &entry : m_all) {
        if (!m_showHidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (!needle.isEmpty() && !entry.name.contains(needle, Qt::CaseInsensitive))
            continue;
        kept.append(entry);
    }
    // Name keys made once per listing, not once per comparison.
    QHash<QString, QCollatorSortKey> nameKeys;
    // Collation keys cost time to make, so they are left out when no comparator sorts by name.
    const bool byName = std::any_of(m_sortOrder.cbegin(), m_sortOrder.cend(),
                                    [](const SortComparator &c) { return c.key == SortKey::name; });
    if (byName) {
        for (const RemoteEntry &entry : std::as_const(kept))
            nameKeys.insert(entry.name, SortKeys::standardCollator().sortKey(entry.name));
    }
    const QList<SortComparator> order = m_sortOrder;
    // The first comparator that finds a difference decides. For size descending with a of 10 and b
    // of 20, c is -1 and the test c > 0 is false, so a does not come before b. Full equality must
    // give false, as std::stable_sort requires, and such entries keep the order of the listing.
    auto compare = [&](const RemoteEntry &a, const RemoteEntry &b) {
        for (const SortComparator &comparator : order) {
            int c = 0;
            switch (comparator.key) {
            case SortKey::name:
                c = nameKeys.value(a.name).compare(nameKeys.value(b.name));
                break;
            case SortKey::modified:
                c = a.modifiedSortDate() < b.modifiedSortDate() ? -1 : (b.modifiedSortDate() < a.modifiedSortDate() ? 1 : 0);
                break;
            case SortKey::size:
                c = a.sortSize() < b.sortSize() ? -1 : (b.sortSize() < a.sortSize() ? 1 : 0);
                break;
            case SortKey::kind:
                c = a.kindName().compare(b.kindName());
                break;
            }
            if (c != 0)
                return comparator.ascending ? c < 0 : c > 0;
        }
        return false;
    };
    std::stable_sort(kept.begin(), kept.end(), compare);
    // Folders go first whatever the sort order or its direction. The partition has to be stable
    // and come after the sort: a.txt, docs, src, z.txt becomes docs, src, a.txt, z.txt.
    std::stable_partition(kept.begin(), kept.end(), [](const RemoteEntry &entry) { return entry.isDirectory; });
    m_visible = std::move(kept);
    return *m_visible;
}

// --- Changes --------------------------------------------------------------------------------

const QString &RemoteFolderModel::newFolderScript()
{
    // There is no -p, so a name that is already taken is an error instead of passing as a new
    // folder.
    static const QString script = QStringLiteral("mkdir -- \"$1\"");
    return script;
}

// Takes the old path as $1 and the new one as $2. A taken name ends with status 1 and a message on
// stderr, from which perform() forms its error text.
const QString &RemoteFolderModel::renameScript(bool caseOnly)
{
    // A change of case is a plain move only where both names are one file (a disk that
    // ignores case); on any other disk the new name may be another file, which stays.
    static const QString caseScript = QStringLiteral(
        "if [ -e \"$2\" ] || [ -L \"$2\" ]; then [ \"$1\" -ef \"$2\" ] || { echo \"already exists\" >&2; exit 1; }; fi; "
        "mv -- \"$1\" \"$2\"");
    // Checks on the server, because the listing held here may be out of date. The -L test is
    // needed since -e is false for a dangling link, which mv would then replace.
    static const QString checking = QStringLiteral(
        "([ -e \"$2\" ] || [ -L \"$2\" ]) && { echo \"already exists\" >&2; exit 1; }; mv -- \"$1\" \"$2\"");
    return caseOnly ? caseScript : checking;
}

// Looks for a free name by counting from 2: with a.txt and “a.txt 2” in the Trash, the next one
// becomes “a.txt 3”. It stops at the first item that fails, and the items before it have been
// moved by then.
const QString &RemoteFolderModel::trashScript()
{
    // A dangling link in the Trash holds its name too.
    static const QString script = QStringLiteral(
        "mkdir -p \"$HOME/.Trash\" || exit 1; for f in \"$@\"; do b=${f##*/}; n=$b; i=2; "
        "while [ -e \"$HOME/.Trash/$n\" ] || [ -L \"$HOME/.Trash/$n\" ]; do n=\"$b $i\"; i=$((i+1)); done; "
        "mv -- \"$f\" \"$HOME/.Trash/$n\" || exit 1; done");
    return script;
}

// With -f a name that has already gone is no error. A link is removed itself, not what it points
// to.
const QString &RemoteFolderModel::deleteScript()
{
    static const QString script = QStringLiteral("rm -rf -- \"$@\"");
    return script;
}

void RemoteFolderModel::record(const QString &kind, const QString &title, const QString &detail, const QStringList &paths)
{
    if (m_hooks.recordActivity)
        m_hooks.recordActivity(kind, title, detail, paths, false);
}

// The shared path of all scripts that change something. The args go to the script, while paths
// serve only the activity record. The future gives whether the script ended with status 0; it does
// not wait for the listing started afterwards.
QFuture<bool> RemoteFolderModel::perform(const QString &label, const QString &script, const QStringList &args,
                                         const QStringList &paths)
{
    setStatus(label + QStringLiteral("…"));
    const QPointer<RemoteFolderModel> self(this);
    return runOnPool(m_host, script, args).then(this, [self, label, paths](const RemoteShell::Output &output) {
        if (!self)
            return output.status == 0;
        self->setStatus(std::nullopt);
        const QString reason = cleanSSHStderr(output.err);
        if (output.status != 0) {
            // When ssh left no usable text, the status stands in for the reason, as in “Rename
            // failed: exit 1”.
            self->setError(label + QStringLiteral(" failed: ")
                           + (reason.isEmpty() ? QString(QStringLiteral("exit ") + QString::number(output.status)) : reason));
            self->record(QStringLiteral("error"), label + QStringLiteral(" on ") + self->shownHost() + QStringLiteral(" failed"),
                         reason, paths);
        } else {
            self->record(QStringLiteral("remote"), label + QStringLiteral(" on ") + self->shownHost(),
                         paths.join(QLatin1Char('\n')), {});
        }
        // Also after a failure: what a half-done change left is what the listing must show.
        self->load(self->m_path, false);
        // The error of a failed change outlives the listing that follows it.
        if (output.status != 0) {
            const std::optional<QString> error = self->m_error;
            QObject::connect(self.data(), &RemoteFolderModel::loadFinished, self.data(),
                             [self, error](bool) { if (self && !self->m_error) self->setError(error); },
                             Qt::SingleShotConnection);
        }
        return output.status == 0;
    });
}

QFuture<bool> RemoteFolderModel::newFolder()
{
    // A missing prompt hook counts as a cancelled question, so nothing is created without an
    // answer.
    const std::optional<QString> name = m_hooks.promptForText
        ? m_hooks.promptForText({QStringLiteral("New folder on ") + shownHost(), QStringLiteral("In ") + m_path,
                                 QStringLiteral("untitled folder"), QStringLiteral("Create")})
        : std::nullopt;
    if (!name)
        return finished(false);
    const QString path = childPath(*name);
    return perform(QStringLiteral("New Folder"), newFolderScript(), {path}, {path});
}

QFuture<bool> RemoteFolderModel::rename(const QString &name)
{
    const std::optional<QString> answer = m_hooks.promptForText
        ? m_hooks.promptForText({QStringLiteral("Rename “") + FileNames::shown(name) + QStringLiteral("”"),
                                 QStringLiteral("On ") + shownHost(), name, QStringLiteral("Rename")})
        : std::nullopt;
    // These answers end quietly. A slash is refused because mv would take it as a path and move
    // the item to another folder.
    if (!answer || *answer == name || answer->contains(QLatin1Char('/')))
        return finished(false);
    // Spares an ssh run for a clash that is already known. The comparison is exact, so a change
    // from Readme to README passes unless the folder lists both.
    if (entry(*answer)) {
        setError(QStringLiteral("“") + FileNames::shown(*answer) + QStringLiteral("” already exists here."));
        return finished(false);
    }
    // Readme to README is such a case: on a disk that ignores case the new name already exists, as
    // the very same file, and the stricter script would refuse it.
    const bool caseOnly = answer->toLower() == name.toLower();
    return perform(QStringLiteral("Rename"), renameScript(caseOnly), {childPath(name), childPath(*answer)},
                   {childPath(name) + QStringLiteral(" → ") + *answer});
}

QFuture<bool> RemoteFolderModel::trash(const QStringList &names)
{
    if (names.isEmpty())
        return finished(false);
    // The system comes from the last successful listing. This one flag picks the wording, the
    // severity and the script, which must agree: anything but Darwin means deletion for good.
    const bool hasTrash = m_os == QLatin1String("Darwin");
    const QString what = namedItems(names);
    RemoteConfirmation question;
    if (hasTrash) {
        question = {false, QStringLiteral("Move ") + what + QStringLiteral(" to the Trash on ") + shownHost() + u'?',
                    QStringLiteral("They go to the Trash of the account Velto signs in as, so they can be put back from there."),
                    QStringLiteral("Move to Trash")};
    } else {
        question = {true, QStringLiteral("Delete ") + what + QStringLiteral(" on ") + shownHost() + u'?',
                    QStringLiteral("This server has no Trash. The items are deleted for good and Velto can't undo it."),
                    QStringLiteral("Delete")};
    }
    // Without a confirm hook the answer is no, so nothing is removed unasked.
    if (!m_hooks.confirm || !m_hooks.confirm(question))
        return finished(false);
    QStringList paths;
    for (const QString &name : names)
        paths.append(childPath(name));
    return hasTrash ? perform(QStringLiteral("Move to Trash"), trashScript(), paths, paths)
                    : perform(QStringLiteral("Delete"), deleteScript(), paths, paths);
}

// Returns the job even when no queue hook takes it; null only when there is nothing to send. A
// missing folder means the one shown.
std::shared_ptr<TransferJob> RemoteFolderModel::upload(const QStringList &localPaths, const std::optional<QString> &folder)
{
    if (localPaths.isEmpty())
        return nullptr;
    const QString into = folder.value_or(m_path);
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::sendTo(m_host, into), localPaths, std::nullopt,
                                             shownHost() + QLatin1Char(':') + shortRemotePath(into));
    const QPointer<RemoteFolderModel> self(this);
    // Set before the job is handed over, as the queue may start it right away. The reload lists
    // the folder shown at that time, which may no longer be the target of the upload.
    job->onDone = [self](const QStringList &) {
        if (self)
            self->reload();
    };
    if (m_hooks.enqueueTransfer)
        m_hooks.enqueueTransfer(job);
    return job;
}

// Sends the names of the current folder as one job. Nothing changes on the host, so no reload
// follows; onDone belongs to the caller.
std::shared_ptr<TransferJob> RemoteFolderModel::download(const QStringList &names, const QString &destination,
                                                         std::function<void(const QStringList &)> onDone)
{
    if (names.isEmpty())
        return nullptr;
    QStringList sources;
    for (const QString &name : names)
        sources.append(childPath(name));
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::downloadFrom(m_host, m_path), sources, destination,
                                             locationDisplayName(standardizedPath(destination)));
    job->onDone = std::move(onDone);
    if (m_hooks.enqueueTransfer)
        m_hooks.enqueueTransfer(job);
    return job;
}

// Gives the path of a local copy, taken from the cache when it is still good and downloaded
// otherwise. None means failure.
QFuture<std::optional<QString>> RemoteFolderModel::fetch(const QString &name)
{
    const QString root = m_hooks.cacheRoot.isEmpty() ? remoteCacheRoot() : m_hooks.cacheRoot;
    const std::optional<QString> local = remoteCacheFile(root, m_host, m_path, name);
    if (!local) {
        setError(QStringLiteral("Velto can't keep a copy of “%1” from %2.").arg(FileNames::shown(name), m_path));
        return finished<std::optional<QString>>(std::nullopt);
    }
    const std::optional<RemoteEntry> listed = entry(name);
    // The copy is reused only when it is a regular file of the listed size and not older than the
    // remote one. For 42 bytes modified at second 1000, a copy of 42 bytes from second 1000 or
    // later serves; one from 999 or of 41 bytes is fetched again. Links and entries without a date
    // are always fetched.
    if (listed && !listed->isLink && listed->modified) {
        struct stat st;
        if (::stat(FileNames::toKernel(*local).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == listed->size
            && qint64(st.st_mtim.tv_sec) >= listed->modified->toSecsSinceEpoch())
            return finished<std::optional<QString>>(*local);
    }
    setStatus(QStringLiteral("Fetching ") + FileNames::shown(name) + QStringLiteral("…"));
    const QPointer<RemoteFolderModel> self(this);
    const QString folder = QFileInfo(*local).path();
    return QtConcurrent::run(&remotePool(),
                             [host = m_host, from = m_path, name, folder, local = *local,
                              size = listed ? listed->size : 0, follow = listed && listed->isLink] {
                                 // The old copy goes first, so a failed download leaves no
                                 // outdated file behind.
                                 removeItemQuietly(local);
                                 TransferControl control;
                                 return downloadItems({name}, from, host, folder, size, follow, control);
                             })
        .then(this, [self](const TransferOutcome &outcome) -> std::optional<QString> {
            if (self)
                self->setStatus(std::nullopt);
            if (outcome.error) {
                if (self)
                    self->setError(*outcome.error);
                return std::nullopt;
            }
            // No error and yet no file also counts as no copy, which keeps constFirst() off an
            // empty list.
            if (outcome.created.isEmpty())
                return std::nullopt;
            return outcome.created.constFirst();
        });
}

// Any error of the download has been set by fetch() already. The hook returns a message only when
// opening failed, and even then the path is passed on, since the copy itself is there.
QFuture<std::optional<QString>> RemoteFolderModel::open(const QString &name)
{
    const QPointer<RemoteFolderModel> self(this);
    return fetch(name).then(this, [self](const std::optional<QString> &local) {
        if (self && local && self->m_hooks.openFile) {
            if (const std::optional<QString> failed = self->m_hooks.openFile(*local))
                self->setError(*failed);
        }
        return local;
    });
}

// Writes one host:path line per name, so a and b in /srv give host:/srv/a and host:/srv/b. No
// names means the folder itself.
void RemoteFolderModel::copyPaths(const QStringList &names)
{
    QStringList lines;
    if (names.isEmpty())
        lines.append(shownHost() + QLatin1Char(':') + m_path);
    for (const QString &name : names)
        lines.append(shownHost() + QLatin1Char(':') + childPath(name));
    if (m_hooks.copyText)
        m_hooks.copyText(lines.join(QLatin1Char('\n')));
}
