#pragma once

#include "browser/ListingArranger.h"
#include "core/FolderListing.h"
#include "core/Storage.h"
#include "platform/FileOpener.h"
#include "core/Volumes.h"
#include "fileops/FileOp.h"
#include "transfers/TransferJob.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class FileOpener;
class FileOps;
class Settings;
struct PaneHandOffs;

// What a pane asks of the assistant: the agent of the side panel (chat) and the one of the
// search field (quick). The assistant subsystem provides the real agent (ai/Agent); until it
// is attached, a pane gets an agent that does nothing with its hooks.
enum class AgentMode { chat, quick };

// One step of the assistant's to-do list. Equal (and hashed) over both fields.
struct TodoItem
{
    // Stored by the raw strings "pending", "in_progress" and "completed".
    enum class Status { pending, inProgress, completed };

    QString title;
    Status status = Status::pending;

    static QString rawValue(Status status);
    // None for any other text.
    static std::optional<Status> statusFromRaw(const QString &raw);

    friend bool operator==(const TodoItem &, const TodoItem &) = default;
};
size_t qHash(const TodoItem &item, size_t seed = 0);

// One entry of an agent's conversation as the side panel shows it.
struct ChatEntry
{
    // user: a prompt as typed; assistant: an answer (Markdown); activity: a note of Velto
    // ("Stopped.", a plan's outcome); error: a failure; step: one tool call of a run;
    // todos: the assistant's to-do list.
    enum class Kind { user, assistant, activity, error, step, todos };
    enum class StepState { running, done, failed };

    QUuid id;
    Kind kind = Kind::user;
    QString text;   // a user entry: the prompt without its context block; a step: its label
    QString detail; // a step's second line (what the tool found or why it failed)
    QString icon;   // a step: its tool's symbol; any other entry: "gearshape"
    StepState state = StepState::done;
    QList<TodoItem> todos; // todos entries only

    // A finished entry with a fresh id and the "gearshape" symbol.
    static ChatEntry make(Kind kind, const QString &text);
};

// Where the person is, for the assistant: the folder the pane shows (the home folder for a
// result list) and the selected items, in no particular order.
struct AgentContext
{
    QString folder;
    QStringList selected;
};

// Set by the pane on its agents; each hook holds the pane weakly and does nothing once the
// pane is gone. Called on the main thread.
struct AgentHooks
{
    std::function<AgentContext()> context;
    std::function<void(const QString &title, const QStringList &paths)> showResults;
    std::function<void(const QString &folder)> navigate;
};

struct Plan;

// One assistant conversation, as panes, menus, the answer bar, the side panel and the plan
// review sheet use it. Lives on the main thread; every call and signal is made there. The
// defaults are those of an agent that never answers.
class PaneAgent : public QObject
{
    Q_OBJECT

public:
    ~PaneAgent() override = default;
    virtual AgentMode mode() const = 0;
    virtual void setHooks(const AgentHooks &hooks) = 0;

    // A prompt; ignored when blank or while a run is going.
    virtual void send(const QString &text) { Q_UNUSED(text); }
    // Asks what the items are (their names go into the prompt).
    virtual void explainSelection(const QStringList &paths) { Q_UNUSED(paths); }
    // Stop: the run ends at once and leaves "Stopped." in the transcript.
    virtual void stop() {}
    // New Conversation.
    virtual void reset() {}
    virtual bool isRunning() const { return false; }
    // "Thinking…" or a tool's own text while a run works; none when idle.
    virtual std::optional<QString> status() const { return std::nullopt; }
    virtual QList<ChatEntry> transcript() const { return {}; }
    // Replaces the transcript; the message history stays as it is.
    virtual void setTranscript(const QList<ChatEntry> &entries) { Q_UNUSED(entries); }
    // The messages sent to the endpoint, oldest first (no system message).
    virtual QList<QJsonObject> history() const { return {}; }
    // Takes over the other agent's whole conversation (transcript and history).
    virtual void continueFrom(const PaneAgent &other) { Q_UNUSED(other); }

    // The plan waiting for review; null when none. Valid until pendingPlanChanged.
    virtual const Plan *pendingPlan() const { return nullptr; }
    // Ends the pending plan: approved with the batch's outcome, or cancelled (no outcome).
    virtual void resolvePlan(bool approved, const std::optional<OpOutcome> &outcome)
    {
        Q_UNUSED(approved);
        Q_UNUSED(outcome);
    }
    // Runs the reviewed plan's applicable operations, in its item order, as one undoable
    // group labelled Plan::undoLabel, then resolves it with the outcome. An item that went or
    // changed on disk since the plan was made is skipped and reported among the failures
    // (Plan::checkedOps). Returns at once; the checks and the changes run off the main thread.
    virtual void applyPlan(const Plan &reviewed) { Q_UNUSED(reviewed); }

Q_SIGNALS:
    // The transcript grew by the entry at `index` (always the last).
    void entryAppended(int index);
    // The entry at `index` changed in place (a step finished, its detail, a to-do list).
    void entryChanged(int index);
    // The transcript was replaced as a whole (New Conversation, takeover, setTranscript).
    void transcriptReset();
    void runningChanged();
    void statusChanged();
    void pendingPlanChanged();
};

// An ssh folder shown in place of the listing; provided by the remote subsystem. The pane
// only holds it.
class RemoteModel
{
public:
    virtual ~RemoteModel() = default;
    virtual QString host() const { return {}; }
    // The folder shown on the host, as the host writes it.
    virtual QString path() const { return {}; }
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
    // The pane's own questions to the file system: whether something is at a path (with
    // `followLinks` false a dangling link counts), where a path leads with its links resolved
    // (the path itself when it leads nowhere), whether an item and a folder lie on one
    // volume. Called on a worker of diskQuestionPool(), never on the main thread: on a dead
    // network mount one may take minutes. Null: the real ones.
    std::function<bool(const QString &path, bool followLinks)> exists;
    std::function<QString(const QString &path)> resolvedPath;
    std::function<bool(const QString &item, const QString &folder)> sameVolume;
    // The file commands' and hand-offs' outside world (clipboard aside); see PaneHandOffs.
    // Null: the real ones (PaneHandOffs::shared()).
    std::shared_ptr<PaneHandOffs> handOffs;
    // Runs the re-sort of a large listing off the main thread. Null: the global thread pool.
    std::function<QFuture<ListingArranger::Resorted>(std::function<ListingArranger::Resorted()> work)> runResort;

    // The real services: Settings::shared(), FileOps::shared(), listFolder, Storage::classify,
    // availableCapacity and the agent factory set with setAgentFactory.
    static BrowserServices shared();
    // The factory every pane made from shared() uses from now on (the assistant installs it).
    static void setAgentFactory(std::function<std::unique_ptr<PaneAgent>(AgentMode)> factory);
    // The music player every pane made from shared() hands audio files to from now on (the
    // player installs it at start-up).
    static void setMusicPlayer(std::function<void(const QString &folder, const QString &start)> playFolder,
                               std::function<void(const QStringList &files, int start)> playFiles);
    // The question every pane made from shared() asks before a program file runs, read at
    // each open, so panes made before it was installed ask it too (the window composition
    // installs it at start-up). Until then a program file never runs.
    static void setRunConfirmation(RunConfirmation confirm);
};

// --- File commands, transfers and hand-offs -----------------------------------------------

// The request of the Move To…/Copy To… folder chooser.
struct FolderChoice
{
    QString prompt;                    // "Move Here" or "Copy Here"
    QString message;                   // "Copy “a.txt” to…"
    std::optional<QString> startFolder; // none for a result list
    QStringList recent;                 // the destinations chosen last, newest first
};

// A local answer about disk space, with the volumes whose space bars the answer bar draws.
struct LocalSpaceAnswer
{
    QString text;
    QList<VolumeInfo> volumes;
};

// What a pane hands to other subsystems. The program sets every member (app/PaneComposition);
// a member whose subsystem is not in this build is a stand-in that says so, listed in
// `standIns`, and the entries that need it are disabled. A test sets what it exercises; an
// empty member makes the pane skip that hand-off (a beep where the person asked for
// something). Main thread unless said.
struct PaneHandOffs
{
    // One name per member, for the composition's checks and `standIns`.
    enum class Slot {
        beep,
        playSound,
        enqueueTransfer,
        askConflict,
        chooseFolder,
        extract,
        compress,
        convert,
        combineIntoPDF,
        searchableText,
        showInFolder,
        openTerminal,
        rememberRecentQuery,
        spaceAnswer,
        folderCountAnswer,
        aiConfigured,
        makeRemote,
        recordActivity,
    };
    static const QList<Slot> &allSlots();
    static QString slotName(Slot slot);


    // Sounds.
    std::function<void()> beep;
    std::function<void(const QString &name)> playSound;

    // The transfer queue (the shared TransferManager's enqueue) and its conflict alert
    // (none: cancelled).
    std::function<void(std::shared_ptr<TransferJob> job)> enqueueTransfer;
    std::function<std::optional<TransferJob::Conflict>(const QStringList &taken, const QString &destination)> askConflict;
    // The modal folder chooser; none when not confirmed.
    std::function<std::optional<QString>(const FolderChoice &choice)> chooseFolder;

    // Archives and conversions; each future holds the items made, in order.
    std::function<QFuture<QStringList>(const QStringList &archives)> extract;
    std::function<QFuture<QStringList>(const QStringList &items)> compress;
    std::function<QFuture<QStringList>(const QStringList &items, const QString &target)> convert;
    std::function<QFuture<QStringList>(const QStringList &items)> combineIntoPDF;
    // The searchable text of a file (document text or recognised text), at most
    // `limit` characters; none for private files and other kinds. Called on a worker.
    std::function<std::optional<QString>(const QString &path, int limit)> searchableText;

    // Show in Folder: the items to select in a file view (in order; may be empty).
    std::function<void(const QStringList &items)> showInFolder;
    // Starts a terminal in the folder; false when no terminal was found.
    std::function<bool(const QString &folder)> openTerminal;

    // The answer bar.
    std::function<void(const QString &query)> rememberRecentQuery;
    std::function<std::optional<LocalSpaceAnswer>(const QString &text)> spaceAnswer;
    // May take a while; a cancelled future stops the count.
    std::function<QFuture<std::optional<QString>>(const QString &question)> folderCountAnswer;
    std::function<bool()> aiConfigured;

    // Remote mode and activity.
    std::function<std::shared_ptr<RemoteModel>(const QString &host, const std::optional<QString> &path)> makeRemote;
    std::function<void(const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                       bool undoable)>
        recordActivity;

    // Members installed as stand-ins for a subsystem this build does not have.
    QList<Slot> standIns;

    // Whether the member is set.
    bool isSet(Slot slot) const;
    // Set, and the real thing rather than a stand-in: what a menu entry asks before it offers
    // the hand-off.
    bool provides(Slot slot) const { return isSet(slot) && !standIns.contains(slot); }
    // The members left empty, in declaration order.
    QList<Slot> unsetSlots() const;

    // The process's hand-offs, which every pane made from BrowserServices::shared() reads.
    // Empty until the program's composition fills them at start-up (install()).
    static std::shared_ptr<PaneHandOffs> shared();
    static void install(const std::function<void(PaneHandOffs &)> &change);
};
