/*
 * Binds the panes' service struct to the running program: BrowserServices::shared() fills it with
 * process-wide objects and with lambdas that forward to them. Three function-local statics hold
 * what other subsystems install: the agent factory, the music player's two functions and the run
 * confirmation. The agent and confirmation lambdas look their static up at each call, so a later
 * installation also reaches structs already handed out. The rest turns to-do statuses into their
 * stored text and back, hashes to-do items and builds chat entries.
 */
#include "browser/PaneServices.h"

#include "browser/BrowserCommands.h"
#include "browser/Insights.h"
#include "core/FileSearch.h"
#include "core/Volumes.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/SymbolicLinks.h"

#include <sys/stat.h>

namespace {

// Stands in until the assistant provides its agent: keeps the hooks and never calls them.
class IdleAgent final : public PaneAgent
{
public:
    explicit IdleAgent(AgentMode mode) : m_mode(mode) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &hooks) override { m_hooks = hooks; }

private:
    AgentMode m_mode;
    AgentHooks m_hooks;
};

// Returns a reference so that setAgentFactory can replace the stored function in place. The static
// is built on first use, already holding the idle factory, so makeAgent has something to call
// before any installation.
std::function<std::unique_ptr<PaneAgent>(AgentMode)> &agentFactory()
{
    static std::function<std::unique_ptr<PaneAgent>(AgentMode)> factory = [](AgentMode mode) {
        return std::unique_ptr<PaneAgent>(new IdleAgent(mode));
    };
    return factory;
}

struct MusicPlayerEntries
{
    std::function<void(const QString &, const QString &)> playFolder;
    std::function<void(const QStringList &, int)> playFiles;
};

MusicPlayerEntries &musicPlayerEntries()
{
    static MusicPlayerEntries entries;
    return entries;
}

RunConfirmation &runConfirmation()
{
    static RunConfirmation confirm;
    return confirm;
}

} // namespace

QString TodoItem::rawValue(Status status)
{
    switch (status) {
    case Status::pending: return QStringLiteral("pending");
    case Status::inProgress: return QStringLiteral("in_progress");
    case Status::completed: return QStringLiteral("completed");
    }
    return {};
}

std::optional<TodoItem::Status> TodoItem::statusFromRaw(const QString &raw)
{
    // Goes through rawValue so that both directions share one spelling. The match is exact:
    // "Pending" gives nullopt. A new status must be added to this list as well as to the switch.
    for (Status status : {Status::pending, Status::inProgress, Status::completed}) {
        if (raw == rawValue(status))
            return status;
    }
    return std::nullopt;
}

size_t qHash(const TodoItem &item, size_t seed)
{
    // Mixes the same two fields that the defaulted operator== compares, so equal items hash alike.
    return qHashMulti(seed, item.title, int(item.status));
}

ChatEntry ChatEntry::make(Kind kind, const QString &text)
{
    ChatEntry entry;
    entry.id = QUuid::createUuid();
    entry.kind = kind;
    entry.text = text;
    entry.icon = QStringLiteral("gearshape");
    entry.state = StepState::done;
    return entry;
}

BrowserServices BrowserServices::shared()
{
    BrowserServices services;
    services.settings = &Settings::shared();
    services.fileOps = &FileOps::shared();
    services.listFolder = [](const QString &folder, bool includeHidden) { return ::listFolder(folder, includeHidden); };
    services.classifyStorage = [](const QString &path) { return Storage::classify(path); };
    services.availableCapacity = [](const QString &path) { return ::availableCapacity(path); };
    services.makeAgent = [](AgentMode mode) { return agentFactory()(mode); };
    services.opener = &FileOpener::system();
    services.searchFiles = [](const QString &query, const QString &folder, int limit) {
        return fileSearchIn(query, folder, limit);
    };
    services.findByName = [](const QStringList &words, const QStringList &roots, double seconds, int maxResults,
                             bool foldersOnly, int depthLimit) {
        return Insights::findByNameAsync(words, roots, seconds, maxResults, foldersOnly, depthLimit);
    };
    services.exists = [](const QString &path, bool followLinks) {
        struct stat st;
        // stat() follows links, so a dangling link counts as absent here; so does a path that
        // stat() cannot reach for another reason, such as a denied directory.
        return followLinks ? ::stat(FileNames::toKernel(path).constData(), &st) == 0 : existsOnDisk(path);
    };
    services.resolvedPath = [](const QString &path) { return resolveLinks(path); };
    services.sameVolume = [](const QString &item, const QString &folder) { return onSameVolume(item, folder); };
    // Copied now rather than looked up at each call: a struct made before setMusicPlayer keeps the
    // empty functions, so the player has to be installed first.
    services.playFolder = musicPlayerEntries().playFolder;
    services.playFiles = musicPlayerEntries().playFiles;
    // The test for an installed question comes first because calling an empty std::function
    // throws; with none the answer is false.
    services.confirmRun = [](const QString &path) { return runConfirmation() && runConfirmation()(path); };
    return services;
}

void BrowserServices::setMusicPlayer(std::function<void(const QString &, const QString &)> playFolder,
                                     std::function<void(const QStringList &, int)> playFiles)
{
    musicPlayerEntries() = {std::move(playFolder), std::move(playFiles)};
}

void BrowserServices::setRunConfirmation(RunConfirmation confirm)
{
    runConfirmation() = std::move(confirm);
}

void BrowserServices::setAgentFactory(std::function<std::unique_ptr<PaneAgent>(AgentMode)> factory)
{
    // An empty factory is ignored and the current one stays, which keeps makeAgent from calling an
    // empty function.
    if (factory)
        agentFactory() = std::move(factory);
}
