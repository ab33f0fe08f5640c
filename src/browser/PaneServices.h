#pragma once

#include "core/FolderListing.h"
#include "core/Storage.h"
#include "platform/FileOpener.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileOpener;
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

    // Hands files to their applications; null: the desktop's (FileOpener::system()).
    FileOpener *opener = nullptr;
    // Asked before a program file runs on open; none installed: such a file never runs.
    RunConfirmation confirmRun;
    // The built-in music player, when one is attached: plays a folder from an item, or a list
    // of files from an index. Without them audio files open in their default application.
    std::function<void(const QString &folder, const QString &start)> playFolder;
    std::function<void(const QStringList &files, int start)> playFiles;
    // The file search of a pane: at most `limit` hits under `folder`; off the main thread.
    std::function<QFuture<QStringList>(const QString &query, const QString &folder, int limit)> searchFiles;
    // The name walk that backs up a search with few hits (Insights::findByName's arguments).
    std::function<QFuture<QStringList>(const QStringList &words, const QStringList &roots, double seconds,
                                       int maxResults, bool foldersOnly, int depthLimit)>
        findByName;

    // The real services: Settings::shared(), FileOps::shared(), listFolder, Storage::classify,
    // availableCapacity and the agent factory set with setAgentFactory.
    static BrowserServices shared();
    // The factory every pane made from shared() uses from now on (the assistant installs it).
    static void setAgentFactory(std::function<std::unique_ptr<PaneAgent>(AgentMode)> factory);
};
