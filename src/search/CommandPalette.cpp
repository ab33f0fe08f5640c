/*
 * Builds and runs the rows of a command palette: commands, folders to go to, files of the pane's
 * listing and a question for the assistant. An opening starts with prepare, which shows a list at
 * once and has a worker look at the disk; the folders it finds are added later. A change of query,
 * pane or folders leads to rebuild, which takes a fresh list from items and settles the highlight.
 * The highlight is held by row key as well as by index, so it can follow its row through a
 * rebuild. Rows carry their own action, which runSelected calls after closing.
 */
#include "search/CommandPalette.h"

#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "core/Storage.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/KeyBindings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrentRun>

#include <algorithm>

namespace {

struct Scored
{
    int score;
    int order; // position in the walk: equal scores keep it
};

// The best `keep` of the candidates by score, highest first, ties in candidate order.
// `among`: only these candidates (ascending), instead of all `count`; `matched` collects every
// candidate that matches. O(n * keep), n = candidates scored.
template<typename Name>
QList<Scored> best(const QString &query, qsizetype count, Name name, int keep,
                   const std::vector<int> *among = nullptr, std::vector<int> *matched = nullptr)
{
    // `keep` must be at least 1, because a full list is compared through its last entry.
    const PaletteMatcher matcher(query);
    QList<Scored> kept;
    kept.reserve(keep + 1);
    const qsizetype scored = among ? qsizetype(among->size()) : count;
    for (qsizetype k = 0; k < scored; ++k) {
        const qsizetype i = among ? (*among)[size_t(k)] : k;
        const std::optional<int> score = matcher.score(name(i));
        // Collected before the cut to `keep`, so that a narrower query later also finds matches
        // that get no row now.
        if (score && matched)
            matched->push_back(int(i));
        // A later candidate wins only with a higher score: equal scores keep their order.
        if (!score || (kept.size() == keep && *score <= kept.last().score))
            continue;
        // Moves up past lower scores only, so a tie lands behind the earlier entry. A 7 joining 9,
        // 7, 7, 4 goes to position 3, and with `keep` at 4 the 4 then drops out.
        qsizetype at = kept.size();
        while (at > 0 && kept.at(at - 1).score < *score)
            --at;
        kept.insert(at, {*score, int(i)});
        if (kept.size() > keep)
            kept.removeLast();
    }
    return kept;
}

// Query lists kept for erasing back: each holds up to every item's position.
constexpr size_t keptQueries = 16;

} // namespace

CommandPalette::CommandPalette(BrowserState &state, PaletteHooks hooks, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_hooks(std::move(hooks))
{
    for (const auto changed : {&BrowserState::selectionChanged, &BrowserState::locationChanged,
                               &BrowserState::itemsChanged, &BrowserState::viewModeChanged,
                               &BrowserState::dualPaneChanged, &BrowserState::showHiddenChanged})
        connect(&state, changed, this, &CommandPalette::refresh);
}

struct CommandPalette::Places
{
    QStringList folders; // ~/Applications when it exists, then the cloud folders
    QSet<QString> existingRecent;
};

// Needed at each opening. The counter goes up first, which makes a read still under way out of
// date. The list is shown without waiting for the disk, so with an empty query the recent folders
// have no rows until readPlaces has its result.
void CommandPalette::prepare()
{
    ++m_openings;
    m_fixedFolders = userFolders();
    m_existingRecent.clear();
    m_fileMatches.clear();
    m_matchedItems.clear();
    m_placesPending = true;
    m_query.clear();
    rebuild(true);
    readPlaces();
}

void CommandPalette::readPlaces()
{
    // One read at a time: a hung share holds one worker, not one per Ctrl+K.
    if (m_placesOpening != 0)
        return;
    // Not 0 while a read is under way, and then the number of the opening it was started for.
    const int opening = m_placesOpening = m_openings;
    // What the worker needs is copied beforehand, so that it does not touch this object. The hook
    // itself is called on the worker, so it has to be fit for use off the main thread.
    const auto cloudPaths = m_hooks.cloudPaths;
    const QStringList recent = recentFolders().mid(0, recentFolderRows);
    const QString home = Paths::homeFolder();
    auto read = QtConcurrent::run(diskQuestionPool(), [cloudPaths, recent, home] {
        Places places;
        // Linux has no system-wide folder of application bundles; a personal one is offered
        // where the person keeps one.
        const QString applications = childPath(home, QStringLiteral("Applications"));
        if (QFileInfo(applications).isDir())
            places.folders.append(applications);
        places.folders.append(cloudPaths ? cloudPaths() : cloudStorageRoots());
        for (const QString &path : recent) {
            if (existsOnDisk(path))
                places.existingRecent.insert(path);
        }
        return places;
    });
    onFutureResult(this, read, [this, opening](const Places &places) {
        // Cleared first, or the readPlaces below would take this finished read for a running one
        // and do nothing.
        m_placesOpening = 0;
        // A read started for opening 3 that ends during opening 5 is dropped, and one new read
        // serves 5.
        if (opening != m_openings) {
            readPlaces(); // opened again meanwhile: that opening's places are read afresh
            return;
        }
        m_placesPending = false;
        m_fixedFolders.append(places.folders);
        m_existingRecent = places.existingRecent;
        // The person may have typed or moved meanwhile, so the highlight is not sent back to the
        // top.
        rebuild(false);
        Q_EMIT placesRead();
    });
}

void CommandPalette::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    rebuild(true);
}

void CommandPalette::refresh()
{
    rebuild(false);
}

void CommandPalette::rebuild(bool highlightFirst)
{
    m_list = items();
    if (highlightFirst) {
        // Holds for an empty list too: the key is then empty, and runSelected finds index 0 out of
        // range.
        m_index = 0;
        m_highlightedKey = m_list.isEmpty() ? QString() : m_list.first().key;
    } else {
        // The highlight stays on its row; a row that is gone takes the highlight with it.
        m_index = -1;
        // Looks for the key because rows may have shifted: with one row added above it, the
        // highlighted row 2 is found at 3.
        for (int i = 0; i < m_list.size(); ++i) {
            if (!m_highlightedKey.isEmpty() && m_list.at(i).key == m_highlightedKey) {
                m_index = i;
                break;
            }
        }
        if (m_index < 0)
            m_highlightedKey.clear();
    }
    // The list is announced first, so that whoever follows the index already knows the new rows.
    Q_EMIT listChanged();
    Q_EMIT indexChanged();
}

// An index outside the list is stored as it is but gets no key, so the next refresh turns it into
// -1.
void CommandPalette::highlight(int index)
{
    m_index = index;
    m_highlightedKey = index >= 0 && index < m_list.size() ? m_list.at(index).key : QString();
    Q_EMIT indexChanged();
}

void CommandPalette::setIndex(int index)
{
    highlight(index);
}

// Stops at the last row instead of going round. From -1, when no row is highlighted, it goes to
// the first.
void CommandPalette::moveDown()
{
    const int last = std::max(int(m_list.size()) - 1, 0);
    highlight(std::min(m_index + 1, last));
}

void CommandPalette::moveUp()
{
    highlight(std::max(m_index - 1, 0));
}

void CommandPalette::runSelected()
{
    if (m_index < 0 || m_index >= m_list.size())
        return;
    // A copy, because the action can change the pane, and the refresh that follows replaces m_list
    // while the action is still running.
    const PaletteItem item = m_list.at(m_index);
    close();
    if (item.run)
        item.run();
}

// Asks with the typed text, whichever row is highlighted. aiItem sets an action in every case, so
// it is called without a test.
void CommandPalette::askFromField()
{
    const PaletteItem item = aiItem(m_query);
    close();
    item.run();
}

void CommandPalette::close()
{
    if (m_state)
        m_state->setShowPalette(false);
}

QString CommandPalette::locationName() const
{
    if (!m_state)
        return {};
    const Location &location = m_state->location();
    return location.isResults() ? location.title() : locationDisplayName(location.folderPath());
}

QString CommandPalette::placeholder() const
{
    const qsizetype selected = m_state ? m_state->shownSelection().size() : 0;
    if (selected > 0)
        return QStringLiteral("Command, folder, or ask about %1 selected…").arg(selected);
    return QStringLiteral("Command, folder, or ask Velto about %1…").arg(locationName());
}

// The hook comes before the settings, and the pane's own settings before the shared ones.
QStringList CommandPalette::recentFolders() const
{
    if (m_hooks.recentFolders)
        return m_hooks.recentFolders();
    if (!m_state)
        return {};
    Settings *settings = m_state->services().settings;
    return (settings ? *settings : Settings::shared()).stringList(QStringLiteral("recentFolders"));
}

QStringList CommandPalette::userFolders()
{
    QStringList paths{Paths::homeFolder()};
    for (const auto kind : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                            QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation,
                            QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation}) {
        const QString path = QStandardPaths::writableLocation(kind);
        if (!path.isEmpty())
            paths.append(standardizedPath(path));
    }
    return paths;
}

PaletteItem CommandPalette::goToItem(const QString &path) const
{
    PaletteItem item;
    item.key = QStringLiteral("folder:") + path;
    item.section = PaletteItem::Section::folder;
    item.title = locationDisplayName(path);
    item.subtitle = Paths::abbreviatedWithTilde(path);
    item.icon = PaletteItem::Icon::file(path, true);
    item.run = [pane = m_state, path] {
        if (pane)
            pane->goTo(path);
    };
    return item;
}

// Looks only in the set the worker filled, so a slow disk cannot hold up the building of the list.
std::optional<PaletteItem> CommandPalette::recentFolderItem(const QString &path) const
{
    if (!m_existingRecent.contains(path))
        return std::nullopt;
    return goToItem(path);
}

// Keeps a stack of queries, each narrowing the one below it as paletteNarrows judges. After "r",
// "re" and "rep", erasing back to "re" drops "rep" and returns the kept list; typing "res" then
// scores only the names that matched "re". The reference holds until the next call.
const CommandPalette::FileMatches &CommandPalette::fileMatches(const QString &query, const QList<FileItem> &shown) const
{
    // A listing that changed makes every kept list stale (the same buffer is the same listing:
    // the kept copy holds it, so it cannot change under it).
    if (m_matchedItems.constData() != shown.constData() || m_matchedItems.size() != shown.size()) {
        m_fileMatches.clear();
        m_matchedItems = shown;
    }
    while (!m_fileMatches.empty() && !paletteNarrows(m_fileMatches.back().query, query))
        m_fileMatches.pop_back();
    if (!m_fileMatches.empty() && m_fileMatches.back().query == query)
        return m_fileMatches.back();
    FileMatches next;
    next.query = query;
    // Points into the last kept entry, so m_fileMatches must not change until best has returned.
    const std::vector<int> *among = m_fileMatches.empty() ? nullptr : &m_fileMatches.back().matches;
    const QList<Scored> kept = best(query, shown.size(), [&shown](qsizetype i) -> const QString & {
        return shown.at(i).name;
    }, fileRows, among, &next.matches);
    for (const Scored &scored : kept)
        next.best.push_back(scored.order);
    // The oldest entry goes. Erasing back beyond it finds nothing kept and scores the whole
    // listing again.
    if (m_fileMatches.size() == keptQueries)
        m_fileMatches.erase(m_fileMatches.begin());
    m_fileMatches.push_back(std::move(next));
    return m_fileMatches.back();
}

PaletteItem CommandPalette::aiItem(const QString &text) const
{
    const QString asked = paletteTrimmed(text);
    PaletteItem item;
    item.key = QStringLiteral("ai");
    item.section = PaletteItem::Section::ai;
    item.title = asked.isEmpty() ? QStringLiteral("Open the assistant") : QStringLiteral("Ask Velto: ") + asked;
    const qsizetype selected = m_state ? m_state->shownSelection().size() : 0;
    item.subtitle = selected > 0 ? QStringLiteral("About %1 selected").arg(selected)
                                 : QStringLiteral("In ") + locationName();
    item.icon = PaletteItem::Icon::symbol(QStringLiteral("velto-sparkles"));
    item.shortcut = QStringLiteral("⇥");
    item.run = [pane = m_state, asked] {
        if (!pane)
            return;
        pane->focusAssistant();
        if (!asked.isEmpty())
            pane->agent().send(asked);
    };
    return item;
}

QList<PaletteItem> CommandPalette::items() const
{
    if (!m_state)
        return {};
    BrowserState &state = *m_state;
    const QString q = paletteTrimmed(m_query);
    // A leading question mark leaves the question as the only row: "?why" asks "why", and a lone
    // "?" offers to open the assistant.
    if (q.startsWith(u'?'))
        return {aiItem(q.mid(1))};

    const QList<PaletteItem> commands = PaletteCommands::commands(state, m_hooks);
    QList<PaletteItem> list;
    const auto keptCommands = best(q, commands.size(), [&commands](qsizetype i) -> const QString & {
        return commands.at(i).title;
    }, q.isEmpty() ? emptyQueryCommands : typedQueryCommands);
    for (const Scored &scored : keptCommands)
        list.append(commands.at(scored.order));

    const QStringList recent = recentFolders();
    if (q.isEmpty()) {
        // Missing folders are skipped, not replaced by older entries.
        for (const QString &path : recent.mid(0, recentFolderRows)) {
            if (std::optional<PaletteItem> item = recentFolderItem(path))
                list.append(std::move(*item));
        }
        return list;
    }

    QStringList candidates;
    QSet<QString> seen;
    // Recent folders come first and so win ties. Each path is taken once, since rows made from the
    // same path would share a key and the highlight could not tell them apart.
    for (const QString &path : recent + m_fixedFolders) {
        if (!seen.contains(path)) {
            seen.insert(path);
            candidates.append(path);
        }
    }
    for (const Scored &scored : best(q, candidates.size(), [&candidates](qsizetype i) {
             return itemName(candidates.at(i));
         }, goToRows))
        list.append(goToItem(candidates.at(scored.order)));

    const QList<FileItem> &shown = state.items();
    for (const int order : fileMatches(q, shown).best) {
        const FileItem &file = shown.at(order);
        // A package is a directory too, but it is selected like a file instead of being entered.
        const bool opens = file.isDirectory && !file.isPackage;
        const QString path = file.path();
        PaletteItem item;
        item.key = QStringLiteral("file:") + path;
        item.section = PaletteItem::Section::file;
        item.title = file.name;
        item.subtitle = opens ? QStringLiteral("Open folder") : QStringLiteral("Select · %1 to open").arg(KeyBindings::shortcutText(KeyCommand::open));
        item.icon = PaletteItem::Icon::file(path, opens);
        // Holds the path rather than the position, which may mean another file once the listing
        // changes.
        item.run = [pane = m_state, path, opens] {
            if (!pane)
                return;
            if (opens)
                pane->goTo(path);
            else
                pane->setSelection({path});
        };
        list.append(std::move(item));
    }

    // Added whatever matched, so a typed query has at least one row to run.
    list.append(aiItem(q));
    return list;
}
