/*
 * Keeps the state of one browsed folder on an ssh host and carries out the file operations on it.
 * Blocking work (ssh runs, parsing, the first sort, the file cache) runs on QtConcurrent workers,
 * and its results come back to the model through onFutureResult. A listing goes from load to
 * apply, which replaces m_all; m_sorted and m_visible hold indexes into m_all, so they have to be
 * rebuilt whenever it changes. Operations that change the server go through perform, which lists
 * the folder again afterwards instead of editing the entries here. Uploads and downloads are
 * handed to a service as jobs.
 */
#include "remotebrowser/RemoteFolderModel.h"

#include "core/FutureResult.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "remotebrowser/RemoteCache.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferJob.h"

#include <QtConcurrentRun>

#include <algorithm>

namespace {

constexpr QChar ellipsis(0x2026);

// The captures are copies, so the worker uses nothing of the model while ssh runs.
QFuture<RemoteShell::Output> runRemote(const QString &host, const QString &script, const QStringList &args)
{
    return QtConcurrent::run([host, script, args] { return RemoteShell::run(host, script, args, RemoteShell::defaultTimeLimit); });
}

QString curlyQuoted(const QString &text)
{
    return QChar(0x201C) + text + QChar(0x201D);
}

} // namespace

// What a listing's worker hands back: the run without its output bytes, and the entries with
// their keys and their order under `sortedBy`.
struct RemoteFolderModel::ListingResult
{
    RemoteShell::Output run;
    // Empty when a complete run ended with a non-zero status; a run that was cut or timed out may
    // still have one.
    std::optional<RemoteListing> listing;
    // Kept by the model after the listing is applied, so a later change of sort order needs no new
    // listing.
    std::shared_ptr<const RemoteListingOrder> order;
    // Indexes into listing->entries, not entries.
    QList<int> sorted;
    QList<SortRule> sortedBy;
    // The time limit the run was given, not the time it took; the messages about a timeout quote
    // it.
    double seconds = 0;
};

// Starts the first listing at once, without a history step. A missing path is passed on as an
// empty one, and the folder actually shown is known only when the listing arrives.
RemoteFolderModel::RemoteFolderModel(const QString &host, const std::optional<QString> &path, Services services,
                                     bool showHidden, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_startPath(path.value_or(QString()))
    , m_services(std::move(services))
    , m_showHidden(showHidden)
{
    load(m_startPath, false);
}

RemoteFolderModel::~RemoteFolderModel() = default;

QString RemoteFolderModel::displayHost() const
{
    return ::displayHost(m_host);
}

QString RemoteFolderModel::downloadsFolder() const
{
    return m_services.downloadsFolder.isEmpty() ? Paths::homeFolder() + QStringLiteral("/Downloads")
                                                : m_services.downloadsFolder;
}

// Like the setters below, it returns early on an equal value, so a view that writes back what it
// has just read does not set off another changed().
void RemoteFolderModel::setSelection(const QSet<QString> &names)
{
    if (names == m_selection)
        return;
    m_selection = names;
    Q_EMIT changed();
}

void RemoteFolderModel::setError(const std::optional<QString> &text)
{
    if (text == m_error)
        return;
    m_error = text;
    Q_EMIT changed();
}

void RemoteFolderModel::setStatus(const std::optional<QString> &text)
{
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT changed();
}

void RemoteFolderModel::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    Q_EMIT changed();
}

// Only the visible subset is rebuilt: the sorted order does not depend on the filter, and the
// server is not asked.
void RemoteFolderModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    refreshVisible();
    Q_EMIT changed();
}

// Sorts the entries already here. A listing still under way was given the old rules; apply notices
// that and sorts again.
void RemoteFolderModel::setSortOrder(const QList<SortRule> &order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    sortEntries();
    Q_EMIT changed();
}

void RemoteFolderModel::setShowHidden(bool value)
{
    if (value == m_showHidden)
        return;
    m_showHidden = value;
    refreshVisible();
    Q_EMIT changed();
}

// --- Listing -------------------------------------------------------------------------------

void RemoteFolderModel::load(const QString &path, bool push, std::optional<HistoryAction> action)
{
    // Each load takes a new number and apply drops a result whose number is no longer the latest.
    // After two quick loads only the second takes effect, whichever answers first.
    const int generation = ++m_loadGeneration;
    // An explicit action wins over `push`: stepHistory passes true together with back, and the
    // step is applied as back.
    const HistoryAction chosen = action.value_or(push ? HistoryAction::push : HistoryAction::none);
    // Written directly rather than through the setters, so that both changes go out in a single
    // changed().
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // The worker gets copies of the limits, the parser and the sort rules, because the members may
    // change while it runs.
    QFuture<ListingResult> work = QtConcurrent::run(
        [host = m_host, path, limits = m_services.listingLimits, parse = m_services.parseListing, rules = m_sortOrder] {
            ListingResult result;
            result.seconds = limits.seconds;
            result.run = RemoteShell::run(host, remoteListingScript(), {path}, limits.seconds, limits.bytes);
            const bool whole = !result.run.cut && !result.run.timedOut;
            // Output that stopped short is parsed whatever the status, since its first entries are
            // still worth showing. A complete run with a non-zero status has failed and gets no
            // listing.
            if (!whole || result.run.status == 0)
                result.listing = parse(result.run.out, whole, limits.entries);
            result.run.out.clear(); // the bytes are let go of here, not on the main thread
            if (result.listing) {
                // Building the keys and sorting here keeps a large folder from holding up the main
                // thread.
                auto order = std::make_shared<RemoteListingOrder>(result.listing->entries);
                result.sorted = order->sorted(result.listing->entries, rules);
                result.sortedBy = rules;
                result.order = std::move(order);
            }
            return result;
        });
    onFutureResult(this, work,
                   [this, generation, chosen](const ListingResult &result) { apply(generation, chosen, result); });
}

// The two ways of being stopped are tested first, because the exit status and error text of a
// stopped run need not tell why it ended.
QString RemoteFolderModel::listingError(const ListingResult &result) const
{
    if (result.run.timedOut)
        return displayHost() + QStringLiteral(" didn't list the folder within %1 seconds.").arg(result.seconds);
    if (result.run.cut)
        return displayHost() + QStringLiteral(" sent more than Velto reads for one folder.");
    return sshErrorMessage(result.run.status, result.run.err, displayHost());
}

void RemoteFolderModel::apply(int generation, HistoryAction action, const ListingResult &result)
{
    // A newer request owns `loading` and everything else.
    if (generation != m_loadGeneration)
        return;
    m_loading = false;
    const std::optional<RemoteListing> &listing = result.listing;
    const bool whole = !result.run.cut && !result.run.timedOut;
    // What was cut off before its first entry is no listing of the folder.
    if (!listing || (!whole && listing->entries.isEmpty())) {
        m_error = listingError(result);
        Q_EMIT changed();
        return;
    }
    // History moves only here, once a listing has arrived, so a failed step leaves both lists as
    // they were. From "/a" with back ["/"], a push to "/b" gives back ["/", "/a"]; stepping back
    // then gives back ["/"] and forward ["/b"].
    const QString old = m_path;
    switch (action) {
    case HistoryAction::push:
        // `old` is empty for the first listing, and listing the same folder again is no step. The
        // comparison uses the folder the listing reports, not the path that was asked for.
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
    // Taken from the listing, since the requested path may be empty; childPath and the crumbs
    // build on this value.
    m_path = listing->folder;
    m_os = listing->system;
    m_all = listing->entries;
    // The order was built from these very entries, so it has to be replaced together with m_all.
    m_order = result.order;
    const QString shown = QStringLiteral("Velto shows the first %1 items of this folder: ").arg(m_all.size());
    if (result.run.timedOut)
        m_note = shown + QStringLiteral("the server didn't send the rest within %1 seconds.").arg(result.seconds);
    else if (result.run.cut || listing->cut)
        m_note = shown + QStringLiteral("the server sent more than Velto reads.");
    else
        m_note.reset();
    // The sort order may have changed while the worker sorted.
    if (result.sortedBy == m_sortOrder) {
        m_sorted = result.sorted;
        refreshVisible();
    } else {
        sortEntries();
    }
    // The selection is kept by name across listings. Names that are gone drop out, while names
    // that are merely hidden or filtered stay, because m_all is searched and not the visible rows.
    QSet<QString> kept;
    for (const RemoteEntry &entry : std::as_const(m_all)) {
        if (m_selection.contains(entry.name))
            kept.insert(entry.name);
    }
    m_selection = kept;
    Q_EMIT changed();
}

// Before the first listing there is no order, and the result is an empty list. m_visible is
// derived from m_sorted, so it is rebuilt in the same call.
void RemoteFolderModel::sortEntries()
{
    m_sorted = m_order ? m_order->sorted(m_all, m_sortOrder) : QList<int>();
    refreshVisible();
}

// Keeps the order of m_sorted and leaves out dot names, unless they are shown, and names without
// the filter text. The filter ignores case and outer spaces: " read " finds "README".
void RemoteFolderModel::refreshVisible()
{
    m_visible.clear();
    const QString needle = m_filter.trimmed();
    for (const int index : std::as_const(m_sorted)) {
        const RemoteEntry &entry = m_all.at(index);
        if (!m_showHidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (!needle.isEmpty() && !entry.name.contains(needle, Qt::CaseInsensitive))
            continue;
        m_visible.append(index);
    }
    // Raised on every rebuild, even when the rows come out the same; the table model compares it
    // with the revision it last took.
    ++m_visibleRevision;
}

// "/var/log" goes to "/var". For "/var" the last slash is at 0, which leaves an empty string, and
// "/" is used instead; max() does the same for a path without a slash.
void RemoteFolderModel::goUp()
{
    if (m_path == u"/")
        return;
    QString up = m_path.left(std::max<qsizetype>(m_path.lastIndexOf(QLatin1Char('/')), 0));
    load(up.isEmpty() ? QStringLiteral("/") : up, true);
}

// Only asks for the listing; apply moves the entry between the lists when it arrives.
void RemoteFolderModel::stepHistory(HistoryAction action)
{
    const QStringList &list = action == HistoryAction::back ? m_back : m_forward;
    // An action other than back has picked m_forward above, so push and none must be turned away
    // here.
    if (list.isEmpty() || (action != HistoryAction::back && action != HistoryAction::forward))
        return;
    load(list.last(), true, action);
}

QList<RemoteEntry> RemoteFolderModel::visibleEntries() const
{
    QList<RemoteEntry> shown;
    shown.reserve(m_visible.size());
    for (const int index : m_visible)
        shown.append(m_all.at(index));
    return shown;
}

// "/usr/lib" gives ("/", "/"), ("usr", "/usr") and ("lib", "/usr/lib"): the text to show, then the
// path to go to.
QList<std::pair<QString, QString>> RemoteFolderModel::crumbs() const
{
    QList<std::pair<QString, QString>> result = {{QStringLiteral("/"), QStringLiteral("/")}};
    QString accumulated;
    for (const QString &piece : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        accumulated += QLatin1Char('/') + piece;
        result.append({piece, accumulated});
    }
    return result;
}

// The root is a case of its own, so that "etc" becomes "/etc" and not "//etc".
QString RemoteFolderModel::childPath(const QString &name) const
{
    return m_path == u"/" ? QStringLiteral("/") + name : QString(m_path + QLatin1Char('/') + name);
}

// Searches the whole listing, including entries that are hidden or filtered out, and returns a
// copy that stays valid when the listing is replaced.
std::optional<RemoteEntry> RemoteFolderModel::entry(const QString &name) const
{
    for (const RemoteEntry &entry : m_all) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

// --- Operations ----------------------------------------------------------------------------

// Every name reaches the server as one quoted argument, after "--" wherever a tool reads
// options.
const QString &RemoteFolderModel::newFolderScript()
{
    // There is no -p, so a name already taken is an error that perform reports, not a silent
    // success.
    static const QString script = QStringLiteral(R"(mkdir -- "$1")");
    return script;
}

// A change of case only: on a file system that ignores case the new name is the old file
// itself, so the move goes ahead only when nothing but that same file answers to it.
const QString &RemoteFolderModel::caseRenameScript()
{
    // Take "Readme" to "README". Where case is ignored, "$2" exists but -ef finds it to be the
    // same file, so mv runs. Where case counts and a separate "README" exists, -ef fails and the
    // script stops with status 1.
    static const QString script = QStringLiteral(
        R"(if { [ -e "$2" ] || [ -L "$2" ]; } && ! [ "$1" -ef "$2" ]; then echo "already exists" >&2; exit 1; fi; mv -- "$1" "$2")");
    return script;
}

const QString &RemoteFolderModel::renameScript()
{
    // -e follows links and is false for a dangling one, hence the extra -L. Without the test mv
    // could replace a file at the new name, or move the item into a folder of that name.
    static const QString script = QStringLiteral(
        R"(([ -e "$2" ] || [ -L "$2" ]) && { echo "already exists" >&2; exit 1; }; mv -- "$1" "$2")");
    return script;
}

// A name taken in the Trash, even by a dangling link, gets " 2", " 3"… The last component is
// cut by the shell itself: a command substitution would drop a trailing line feed of the name.
// Each path moved is printed, NUL-terminated.
const QString &RemoteFolderModel::trashScript()
{
    // With "notes" and "notes 2" taken, a third "notes" becomes "notes 3". The first mv that fails
    // ends the run; the paths printed until then tell perform which items did move.
    static const QString script = QStringLiteral(
        R"(mkdir -p "$HOME/.Trash"; for f in "$@"; do b=${f##*/}; n="$b"; i=2; )"
        R"(while [ -e "$HOME/.Trash/$n" ] || [ -L "$HOME/.Trash/$n" ]; do n="$b $i"; i=$((i+1)); done; )"
        R"(mv -- "$f" "$HOME/.Trash/$n" || exit 1; printf '%s\0' "$f"; done)");
    return script;
}

// rm -f says nothing of a path that is not there: such a path is no deletion done. Each path
// removed is printed, NUL-terminated; the others are named on standard error.
const QString &RemoteFolderModel::deleteScript()
{
    // Unlike the Trash script, this one goes on after a failure and remembers it in r, so one bad
    // path does not keep the others from being deleted.
    static const QString script = QStringLiteral(
        R"(r=0; for f in "$@"; do if [ -e "$f" ] || [ -L "$f" ]; then )"
        R"(if rm -rf -- "$f"; then printf '%s\0' "$f"; else r=1; fi; )"
        R"(else printf "%s isn't there.\n" "$f" >&2; r=1; fi; done; exit $r)");
    return script;
}

// Runs one script and ends with a new listing, whether it worked or not. `args` is what the script
// receives; `paths` is what the activity entries name and, with eachPath, what the output is
// checked against. The future gives true only when the status is 0 and no path is left
// unconfirmed.
QFuture<bool> RemoteFolderModel::perform(const QString &label, const QString &script, const QStringList &args,
                                         const QStringList &paths, Confirmation confirmation)
{
    setStatus(label + ellipsis);
    return onFutureResult(this, runRemote(m_host, script, args), [this, label, paths, confirmation](
                                                                      const RemoteShell::Output &output) {
        setStatus(std::nullopt);
        const QString host = displayHost();
        // Only what the server confirmed counts as done.
        QStringList done, undone;
        if (confirmation == Confirmation::eachPath) {
            QSet<QString> confirmed;
            // Names may contain line feeds, so the records end in NUL. The empty piece after the
            // last NUL matches no path.
            for (const QByteArray &record : output.out.split('\0'))
                confirmed.insert(FileNames::fromKernel(record));
            for (const QString &path : paths)
                (confirmed.contains(path) ? done : undone).append(path);
        } else {
            (output.status == 0 ? done : undone) = paths;
        }
        // Recorded even when the run as a whole failed: if two of three items were deleted, there
        // is one entry for the two and an error entry for the third.
        if (!done.isEmpty() && m_services.recordActivity)
            m_services.recordActivity(QStringLiteral("remote"), label + QStringLiteral(" on ") + host,
                                      done.join(QLatin1Char('\n')), {}, false);
        // An exit status of 0 is not enough: a path the script did not print still makes this a
        // failure.
        if (output.status != 0 || !undone.isEmpty()) {
            QString cleaned = cleanSSHStderr(output.err);
            if (cleaned.isEmpty() && output.status == 0)
                cleaned = QStringLiteral("The server didn't confirm %1 of %2 items.").arg(undone.size()).arg(paths.size());
            // The status number is the last resort, for a failed run that left nothing readable on
            // standard error.
            const QString message = cleaned.isEmpty() ? QStringLiteral("exit ") + QString::number(output.status) : cleaned;
            if (m_services.recordActivity)
                m_services.recordActivity(QStringLiteral("error"), label + QStringLiteral(" on ") + host
                                              + QStringLiteral(" failed"), cleaned, undone, false);
            // What stopped midway may have done part of its work: list again, then say why
            // (a listing clears the error when it starts).
            reload();
            setError(label + QStringLiteral(" failed: ") + message);
            return false;
        }
        reload();
        return true;
    });
}

void RemoteFolderModel::newFolder()
{
    if (!m_services.promptForText)
        return;
    const std::optional<QString> name =
        m_services.promptForText(QStringLiteral("New folder on ") + displayHost(), QStringLiteral("In ") + m_path,
                                 QStringLiteral("untitled folder"), QStringLiteral("Create"));
    // No value means the prompt was cancelled, and the server is left alone.
    if (!name)
        return;
    const QString path = childPath(*name);
    perform(QStringLiteral("New Folder"), newFolderScript(), {path}, {path});
}

void RemoteFolderModel::rename(const QString &name)
{
    if (!m_services.promptForText)
        return;
    const std::optional<QString> newName = m_services.promptForText(
        QStringLiteral("Rename ") + curlyQuoted(name), QStringLiteral("On ") + displayHost(), name, QStringLiteral("Rename"));
    if (newName)
        renameTo(name, *newName);
}

QFuture<bool> RemoteFolderModel::renameTo(const QString &name, const QString &newName)
{
    // A slash would turn the rename into a move to another folder. These cases return false
    // without a message or an ssh run.
    if (newName.isEmpty() || newName == name || newName.contains(QLatin1Char('/')))
        return QtFuture::makeReadyFuture(false);
    // Answers from the listing without an ssh run. The listing may be out of date, so the scripts
    // test again on the server.
    if (entry(newName)) {
        setError(curlyQuoted(newName) + QStringLiteral(" already exists here."));
        return QtFuture::makeReadyFuture(false);
    }
    // "Readme" to "README" counts as a change of case only. The plain script would refuse it where
    // case is ignored, because the new name already answers there.
    const bool caseOnly = name.toLower() == newName.toLower();
    return perform(QStringLiteral("Rename"), caseOnly ? caseRenameScript() : renameScript(),
                   {childPath(name), childPath(newName)},
                   {childPath(name) + QStringLiteral(" \u2192 ") + newName});
}

// Asks first, then moves the items to the Trash or deletes them, depending on the system the
// listing reported.
void RemoteFolderModel::trash(const QStringList &names)
{
    if (names.isEmpty())
        return;
    // Any other system, or one not yet known, takes the path of permanent deletion, with the
    // question worded for it.
    const bool hasTrash = m_os == u"Darwin";
    const QString what = names.size() == 1 ? curlyQuoted(names.first()) : QString::number(names.size()) + QStringLiteral(" items");
    // Without a confirm service the answer counts as no, so nothing is removed unasked.
    const bool confirmed =
        m_services.confirm
        && (hasTrash ? m_services.confirm(false,
                                          QStringLiteral("Move ") + what + QStringLiteral(" to the Trash on ") + displayHost()
                                              + QLatin1Char('?'),
                                          QStringLiteral("They go to the Trash of the account Velto signs in as, so they "
                                                         "can be put back from there."),
                                          QStringLiteral("Move to Trash"))
                     : m_services.confirm(true,
                                          QStringLiteral("Delete ") + what + QStringLiteral(" on ") + displayHost()
                                              + QLatin1Char('?'),
                                          QStringLiteral("This server has no Trash. The items are deleted for good and "
                                                         "Velto can't undo it."),
                                          QStringLiteral("Delete")));
    if (!confirmed)
        return;
    QStringList paths;
    for (const QString &name : names)
        paths.append(childPath(name));
    // Both scripts print each path they have dealt with, which is what eachPath relies on.
    if (hasTrash)
        perform(QStringLiteral("Move to Trash"), trashScript(), paths, paths, Confirmation::eachPath);
    else
        perform(QStringLiteral("Delete"), deleteScript(), paths, paths, Confirmation::eachPath);
}

void RemoteFolderModel::upload(const QStringList &localPaths, const std::optional<QString> &folder)
{
    if (localPaths.isEmpty() || !m_services.enqueueTransfer)
        return;
    // A drop may name a folder of its own; otherwise the files go to the folder shown now, even if
    // the user moves on before the job runs.
    const QString into = folder.value_or(m_path);
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::sendTo(m_host, into), localPaths, std::nullopt,
                                             displayHost() + QLatin1Char(':') + shortRemotePath(into));
    // The job may outlive the model; the guarded pointer then turns the final reload into nothing.
    QPointer<RemoteFolderModel> model = this;
    job->onDone = [model](const QStringList &) {
        if (model)
            model->reload();
    };
    m_services.enqueueTransfer(std::move(job));
}

// Names are turned into full remote paths here, so a later change of folder does not affect the
// job. The callback is the caller's own; no reload is needed, as a download leaves the remote
// folder as it was.
void RemoteFolderModel::download(const QStringList &names, const QString &destination,
                                 std::function<void(const QStringList &)> onDone)
{
    if (names.isEmpty() || !m_services.enqueueTransfer)
        return;
    QStringList sources;
    for (const QString &name : names)
        sources.append(childPath(name));
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::downloadFrom(m_host, m_path), sources, destination,
                                             locationDisplayName(destination));
    job->onDone = std::move(onDone);
    m_services.enqueueTransfer(std::move(job));
}

// Gives the path of the local copy, or no value once the error has been set, so callers need not
// report a failure themselves.
QFuture<std::optional<QString>> RemoteFolderModel::fetch(const QString &name)
{
    RemoteCache::Request request;
    request.root = m_services.cacheRoot.isEmpty() ? remoteCacheRoot() : m_services.cacheRoot;
    request.target = m_host;
    request.folder = m_path;
    request.name = name;
    // Lets the cache decide whether its copy is still fresh without asking the server. A name that
    // is not in the listing has no entry and is fetched anew.
    request.known = entry(name);
    // A name for which no cache path can be formed is refused here, before a worker is started or
    // a status shown.
    if (!remoteCacheFile(request.root, m_host, m_path, name)) {
        setError(QStringLiteral("Velto can't keep a copy of ") + curlyQuoted(FileNames::shown(name))
                 + QStringLiteral(" on this computer."));
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    setStatus(QStringLiteral("Fetching ") + FileNames::shown(name) + ellipsis);
    // The cache is looked at and written on a worker, beneath its folders' descriptors.
    QFuture<RemoteCache::Fetched> work = QtConcurrent::run([request] {
        TransferControl control;
        return RemoteCache::fetch(request, control);
    });
    return onFutureResult(this, work, [this](const RemoteCache::Fetched &fetched) -> std::optional<QString> {
        setStatus(std::nullopt);
        if (fetched.error) {
            setError(*fetched.error);
            return std::nullopt;
        }
        return fetched.path;
    });
}

void RemoteFolderModel::open(const QString &name)
{
    onFutureResult(this, fetch(name), [this](const std::optional<QString> &local) {
        // No value means that fetch has already shown the error.
        if (local && m_services.openFile)
            m_services.openFile(*local);
    });
}

// With no names it copies the folder itself, as the background menu needs: "host:/var/log" instead
// of lines such as "host:/var/log/a".
void RemoteFolderModel::copyPaths(const QStringList &names)
{
    QStringList lines;
    if (names.isEmpty())
        lines.append(displayHost() + QLatin1Char(':') + m_path);
    for (const QString &name : names)
        lines.append(displayHost() + QLatin1Char(':') + childPath(name));
    if (m_services.setClipboardText)
        m_services.setClipboardText(lines.join(QLatin1Char('\n')));
}
