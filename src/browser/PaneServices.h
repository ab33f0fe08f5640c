#pragma once

#include "core/FolderListing.h"
#include "core/Storage.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileOps;
class Settings;

// What a pane asks of the assistant: the agent of the side panel (chat) and the one of the
// search field (quick). The assistant subsystem provides the real agent; until it is
// attached, a pane gets an agent that does nothing with its hooks.
enum class AgentMode { chat, quick };

// Set by the pane on its agents; each hook holds the pane weakly and does nothing once the
// pane is gone. Called on the main thread.
struct AgentHooks
{
    std::function<QString()> context;                                          // the pane's context block
    std::function<void(const QString &title, const QStringList &paths)> showResults;
    std::function<void(const QString &folder)> navigate;
};

class PaneAgent
{
public:
    virtual ~PaneAgent() = default;
    virtual AgentMode mode() const = 0;
    virtual void setHooks(const AgentHooks &hooks) = 0;
};

// An ssh folder shown in place of the listing; provided by the remote subsystem. The pane
// only holds it.
class RemoteModel
{
public:
    virtual ~RemoteModel() = default;
};

// The seams through which a pane reaches the rest of the program. The process uses
// `shared()`; tests hand in their own listing, storage places, free space and engine.
struct BrowserServices
{
    Settings *settings = nullptr;
    // The engine whose `generation` makes the pane reload; may be null (no engine to follow).
    FileOps *fileOps = nullptr;
    // Lists a folder off the main thread (hidden entries only when asked).
    std::function<QFuture<FolderListing>(const QString &folder, bool includeHidden)> listFolder;
    // The storage place of a path. Main thread.
    std::function<Storage(const QString &path)> classifyStorage;
    // Free bytes of the volume holding a path; called off the main thread.
    std::function<std::optional<qint64>(const QString &path)> availableCapacity;
    // Makes the pane's agents.
    std::function<std::unique_ptr<PaneAgent>(AgentMode)> makeAgent;

    // The real services: Settings::shared(), FileOps::shared(), listFolder, Storage::classify,
    // availableCapacity and the agent factory set with setAgentFactory.
    static BrowserServices shared();
    // The factory every pane made from shared() uses from now on (the assistant installs it).
    static void setAgentFactory(std::function<std::unique_ptr<PaneAgent>(AgentMode)> factory);
};
