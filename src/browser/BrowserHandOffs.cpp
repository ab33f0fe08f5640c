/*
 * Connects a pane to services that live outside it, and uses them for the answer bar, the
 * assistant and remote or mail views. PaneHandOffs is a set of optional functions, one shared
 * object by default, whose empty slots switch a feature off. A question goes to the local space
 * answer first, then to a configured AI endpoint, then to a folder count. These paths share the
 * answer fields, the running count and m_askGeneration, so a new question or clearAnswer has to
 * reset them together, or a late count could fill the wrong card.
 */
#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"

#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "transfers/TransferManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <mutex>

namespace {

// Created on first use and kept for the rest of the program. shared() and install() both reach
// this same object, and it is changed in place rather than replaced.
std::shared_ptr<PaneHandOffs> &sharedHandOffs()
{
    static std::shared_ptr<PaneHandOffs> handOffs = std::make_shared<PaneHandOffs>();
    return handOffs;
}

} // namespace

// Has to be kept in step with the switches in slotName and isSet. A slot left out here is never
// reported by unsetSlots, and one missing from isSet is always reported as unset.
const QList<PaneHandOffs::Slot> &PaneHandOffs::allSlots()
{
    static const QList<Slot> slots{
        Slot::beep,           Slot::playSound,     Slot::enqueueTransfer,     Slot::askConflict,
        Slot::chooseFolder,   Slot::extract,       Slot::compress,            Slot::convert,
        Slot::combineIntoPDF, Slot::searchableText, Slot::showInFolder,       Slot::openTerminal,
        Slot::rememberRecentQuery, Slot::spaceAnswer, Slot::folderCountAnswer, Slot::aiConfigured,
        Slot::makeRemote,     Slot::recordActivity,
    };
    return slots;
}

QString PaneHandOffs::slotName(Slot slot)
{
    switch (slot) {
    case Slot::beep: return QStringLiteral("beep");
    case Slot::playSound: return QStringLiteral("playSound");
    case Slot::enqueueTransfer: return QStringLiteral("enqueueTransfer");
    case Slot::askConflict: return QStringLiteral("askConflict");
    case Slot::chooseFolder: return QStringLiteral("chooseFolder");
    case Slot::extract: return QStringLiteral("extract");
    case Slot::compress: return QStringLiteral("compress");
    case Slot::convert: return QStringLiteral("convert");
    case Slot::combineIntoPDF: return QStringLiteral("combineIntoPDF");
    case Slot::searchableText: return QStringLiteral("searchableText");
    case Slot::showInFolder: return QStringLiteral("showInFolder");
    case Slot::openTerminal: return QStringLiteral("openTerminal");
    case Slot::rememberRecentQuery: return QStringLiteral("rememberRecentQuery");
    case Slot::spaceAnswer: return QStringLiteral("spaceAnswer");
    case Slot::folderCountAnswer: return QStringLiteral("folderCountAnswer");
    case Slot::aiConfigured: return QStringLiteral("aiConfigured");
    case Slot::makeRemote: return QStringLiteral("makeRemote");
    case Slot::recordActivity: return QStringLiteral("recordActivity");
    }
    // Reached only by a value outside the cases above, which gets an empty name.
    return {};
}

bool PaneHandOffs::isSet(Slot slot) const
{
    switch (slot) {
    case Slot::beep: return bool(beep);
    case Slot::playSound: return bool(playSound);
    case Slot::enqueueTransfer: return bool(enqueueTransfer);
    case Slot::askConflict: return bool(askConflict);
    case Slot::chooseFolder: return bool(chooseFolder);
    case Slot::extract: return bool(extract);
    case Slot::compress: return bool(compress);
    case Slot::convert: return bool(convert);
    case Slot::combineIntoPDF: return bool(combineIntoPDF);
    case Slot::searchableText: return bool(searchableText);
    case Slot::showInFolder: return bool(showInFolder);
    case Slot::openTerminal: return bool(openTerminal);
    case Slot::rememberRecentQuery: return bool(rememberRecentQuery);
    case Slot::spaceAnswer: return bool(spaceAnswer);
    case Slot::folderCountAnswer: return bool(folderCountAnswer);
    case Slot::aiConfigured: return bool(aiConfigured);
    case Slot::makeRemote: return bool(makeRemote);
    case Slot::recordActivity: return bool(recordActivity);
    }
    return false;
}

QList<PaneHandOffs::Slot> PaneHandOffs::unsetSlots() const
{
    QList<Slot> unset;
    for (const Slot slot : allSlots())
        if (!isSet(slot))
            unset.append(slot);
    return unset;
}

std::shared_ptr<PaneHandOffs> PaneHandOffs::shared()
{
    return sharedHandOffs();
}

// Does not reach a pane whose services carry their own hand-offs, since BrowserState::handOffs()
// prefers those. Slots that the change function leaves alone keep their earlier value.
void PaneHandOffs::install(const std::function<void(PaneHandOffs &)> &change)
{
    // Panes already made keep reading the same object, so installs reach them too.
    change(*sharedHandOffs());
}

// --- The answer bar ---------------------------------------------------------------------

QString BrowserState::noEndpointHint()
{
    return QStringLiteral("Questions like this one need an AI endpoint: set one up in Settings, under AI. "
                          "Meanwhile, press \u23CE on \u201CSearch files\u201D to look for matching names.");
}

// Blank text changes nothing, not even an answer on show. Otherwise the old answer is fully taken
// down before the new question is tried, because the early returns below set only the fields they
// need.
void BrowserState::ask(const QString &text)
{
    const QString question = text.trimmed();
    if (question.isEmpty())
        return;
    const PaneHandOffs &offs = handOffs();
    if (offs.rememberRecentQuery)
        offs.rememberRecentQuery(question);
    setFilter(QString());
    quick().reset();

    // A count still running for an earlier question is of no use any more.
    ++m_askGeneration;
    // Cancelling a future doesn't guarantee that a function already running stops, which is why
    // the generation is raised as well: finish compares it and ignores a count from before.
    m_countAnswer.cancel();
    m_countAnswer = {};
    // Needed because the space answer and the AI way return without touching this flag, and an
    // interrupted count would leave it on.
    setLocalAnswerWorking(false);

    setAnswerQuestion(question);
    setLocalAnswer(std::nullopt);
    setAnswerIsLive(false);
    setAnswerVolumes({});

    // Tried before the AI endpoint, so a question that can be answered locally isn't sent even
    // when an endpoint is configured.
    if (offs.spaceAnswer) {
        if (const std::optional<LocalSpaceAnswer> answer = offs.spaceAnswer(question)) {
            setLocalAnswer(answer->text);
            setAnswerVolumes(answer->volumes);
            return;
        }
    }
    if (offs.aiConfigured && offs.aiConfigured()) {
        quick().send(question);
        return;
    }
    setLocalAnswerWorking(true);
    const int generation = m_askGeneration;
    auto finish = [this, question, generation](const std::optional<QString> &answer) {
        // Both tests are needed. Asking the same question twice gives equal texts but different
        // generations, say 4 and 5, while updateLiveAnswer changes the question without raising
        // the generation.
        if (generation != m_askGeneration || m_answerQuestion != question)
            return;
        setLocalAnswerWorking(false);
        // No answer and an empty answer both end in the hint, so the card never stays blank after
        // the work is done.
        setLocalAnswer(answer && !answer->isEmpty() ? *answer : noEndpointHint());
    };
    // Without a counter, finish is called directly and shows the hint at once.
    if (!offs.folderCountAnswer) {
        finish(std::nullopt);
        return;
    }
    // Kept in a member so that the next question or clearAnswer can cancel it.
    m_countAnswer = offs.folderCountAnswer(question);
    onFutureResult(this, m_countAnswer, finish);
}

void BrowserState::updateLiveAnswer(const QString &text)
{
    // Blanks and tabs only: a line break typed in the field counts.
    const QString trimmed = ListingArranger::trimmedFilter(text);
    // Six characters are the least that is looked up; shorter text falls through to the end, where
    // a live answer is removed.
    if (trimmed.size() > 5 && handOffs().spaceAnswer) {
        if (const std::optional<LocalSpaceAnswer> answer = handOffs().spaceAnswer(trimmed)) {
            // An AI answer still in progress keeps the card, and the live answer is not shown over
            // it.
            if (quick().isRunning())
                return;
            setAnswerQuestion(trimmed);
            setLocalAnswer(answer->text);
            setAnswerVolumes(answer->volumes);
            setAnswerIsLive(true);
            return;
        }
    }
    // Only an answer that came from typing is taken away when the text stops matching. One that
    // was asked for has the flag off and stays.
    if (m_answerIsLive)
        clearAnswer();
}

void BrowserState::clearAnswer()
{
    // The question goes first: the card leaves showing the answer it had.
    setAnswerQuestion(std::nullopt);
    quick().reset();
    // Makes a count still under way stale. The empty question alone would not do, because the same
    // question could be asked again before the old count reports.
    ++m_askGeneration;
    m_countAnswer.cancel();
    m_countAnswer = {};
    setLocalAnswer(std::nullopt);
    setLocalAnswerWorking(false);
    setAnswerIsLive(false);
    setAnswerVolumes({});
}

// Moves the card's question and answer into the assistant's conversation. clearAnswer has to come
// last, since it resets quick() and the question and local answer that are read here.
void BrowserState::continueInAssistant()
{
    if (!m_answerQuestion)
        return;
    focusAssistant();
    // A transcript exists only if the question went to the AI, and is then handed over whole. A
    // local answer has none, so its entries are built by hand; while a count is still running
    // there is just the question.
    if (!quick().transcript().isEmpty()) {
        agent().continueFrom(quick());
    } else {
        QList<ChatEntry> entries{ChatEntry::make(ChatEntry::Kind::user, *m_answerQuestion)};
        if (m_localAnswer)
            entries.append(ChatEntry::make(ChatEntry::Kind::assistant, *m_localAnswer));
        // An earlier conversation stays: the question and its answer follow it.
        if (agent().isRunning())
            agent().stop();
        agent().setTranscript(agent().transcript() + entries);
    }
    clearAnswer();
}

void BrowserState::focusAssistant()
{
    setShowSidePanel(true);
    setSidePanel(SidePanel::assistant);
    // Raised on every call, so the value changes and a new request for focus can be noticed even
    // when the panel is already open.
    setAssistantFocusToken(m_assistantFocusToken + 1);
}

BrowserState::AgentContext BrowserState::agentContext() const
{
    AgentContext context;
    // A listing that isn't a folder has no path of its own, so the home folder stands in.
    context.folder = m_location.isFolder() ? m_location.folderPath() : Paths::homeFolder();
    context.selected = QStringList(shownSelection().begin(), shownSelection().end());
    return context;
}

// The returned function reads the pane anew on each call, so it gives the folder and selection of
// that moment. It may outlive the pane and then answers with the home folder and no selection.
// Call it on the pane's thread, because a QPointer doesn't guard against deletion on another one.
std::function<BrowserState::AgentContext()> BrowserState::agentContextProvider()
{
    QPointer<BrowserState> weak(this);
    return [weak] {
        if (!weak)
            return AgentContext{Paths::homeFolder(), {}};
        return weak->agentContext();
    };
}

// --- Remote, mail and music ---------------------------------------------------------------

namespace {

QString bareHost(const QString &host)
{
    return host.startsWith(QLatin1String("ssh://")) ? host.mid(6) : host;
}

} // namespace

// Search and mail view are closed even if the host is already connected. A call for the same host
// without a path keeps the present remote, while a path leads to a new one.
void BrowserState::connectRemote(const QString &host, const std::optional<QString> &path)
{
    cancelSearch();
    setMailAccount(std::nullopt);
    if (m_remote && m_remote->host() == host && !path)
        return;
    const PaneHandOffs &offs = handOffs();
    std::shared_ptr<RemoteModel> remote = offs.makeRemote ? offs.makeRemote(host, path) : nullptr;
    // Noted before the move below, which leaves the local pointer null.
    const bool connected = remote != nullptr;
    // Also runs when no remote could be made, and then the pane's earlier remote is dropped.
    setRemote(std::move(remote));
    // Only a remote that was made is a connection worth recording.
    if (connected && offs.recordActivity)
        offs.recordActivity(QStringLiteral("remote"), QStringLiteral("Connected to ") + bareHost(host),
                            path ? *path : QStringLiteral("home folder"), {}, false);
}

// Counterpart of connectRemote: each closes what the other opens, so a pane shows either a remote
// or a mail account. Selection and filter are emptied too, as they belonged to the files shown
// before.
void BrowserState::openMailAccount(const QUuid &account)
{
    cancelSearch();
    setRemote(nullptr);
    setSelection({});
    setFilter(QString());
    setMailAccount(account);
}

void BrowserState::uploadSelectionToRemote(const QString &host)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // Carries no folder, neither in the kind nor as destination, only the host. The host is passed
    // on as given, and just the label is shortened for display.
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::sendTo(host, std::nullopt), paths, std::nullopt,
                                             bareHost(host));
    if (handOffs().enqueueTransfer)
        handOffs().enqueueTransfer(std::move(job));
    setShowTransfers(true);
}
