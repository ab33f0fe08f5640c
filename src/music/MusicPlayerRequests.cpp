// The requests that extend, edit and step through the queue. Every change of track goes
// through playFiles or loadEntry.

#include "music/MusicPlayer.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "music/AudioFiles.h"
#include "music/MusicWorkers.h"

#include <QPointer>
#include <QtConcurrentRun>

namespace {

struct FolderExpansion
{
    QStringList files;
    // None either when no start file was named or when startPosition found no place for it; the
    // callback looks at `start` again to tell which.
    std::optional<qint64> start;
};

} // namespace

// The folder is listed on a worker thread and playback starts in the callback. Each call stores a
// fresh id, so of two folders asked for in quick succession only the one whose id still matches
// may change the player; the other just reports false.
void MusicPlayer::playFolder(const QString &folder, const std::optional<QString> &start)
{
    const QUuid request = QUuid::createUuid();
    m_folderRequestID = request;
    QPointer<MusicPlayer> self(this);
    QFuture<FolderExpansion> expansion = QtConcurrent::run(&musicWorkers(), [folder, start] {
        FolderExpansion result;
        result.files = audioFilesInFolder(folder);
        if (start)
            result.start = startPosition(result.files, *start);
        return result;
    });
    onFutureResult(this, expansion, [self, request, start](const FolderExpansion &result) {
        if (!self)
            return;
        if (self->m_folderRequestID != request) {
            Q_EMIT self->folderRequestFinished(false);
            return;
        }
        const bool startIsAudio = start && !start->isEmpty() && isAudioFile(*start);
        if (!result.files.isEmpty()) {
            if (result.start)
                self->playFiles(result.files, *result.start);
            else if (startIsAudio)
                self->playFiles({*start}, 0); // a file the folder's list left out plays alone
            else
                self->playFiles(result.files, 0);
        } else if (startIsAudio) {
            self->playFiles({*start}, 0);
        } else {
            self->stop(false);
            self->setPlaybackError(QStringLiteral("No playable audio in this folder."));
        }
        // True means that this request was still the latest, not that something plays: it also
        // follows the error above.
        Q_EMIT self->folderRequestFinished(true);
    });
}

// playNext and addToQueue differ only in the MusicQueue member they pass as `operation`. With a
// loaded track and a filled queue the paths are merely added; otherwise they go to playFiles,
// beginning with the first.
void MusicPlayer::enqueue(const QStringList &paths, void (MusicQueue::*operation)(const QStringList &))
{
    const QStringList kept = audioPaths(paths);
    if (kept.isEmpty())
        return;
    if (m_current && !m_queue.isEmpty()) {
        setPlaybackError(std::nullopt);
        (m_queue.*operation)(kept);
        Q_EMIT queueChanged();
        updateRemoteCommands();
        return;
    }
    playFiles(kept, 0);
}

void MusicPlayer::playNext(const QStringList &paths)
{
    enqueue(paths, &MusicQueue::insertNext);
}

void MusicPlayer::addToQueue(const QStringList &paths)
{
    enqueue(paths, &MusicQueue::append);
}

void MusicPlayer::next()
{
    if (!m_current)
        return;
    // A manual step forgives earlier failures.
    m_failedPaths.clear();
    // Read before the index is set and the entry loaded, so loadEntry gets the state at the time
    // of the request.
    const bool wasPlaying = m_isPlaying;
    const std::optional<qint64> index = m_queue.nextIndex(false, {});
    if (!index)
        return;
    setQueueIndex(*index);
    loadEntry(*index, wasPlaying);
}

bool MusicPlayer::hasNext() const
{
    return m_current && m_queue.nextIndex(false, {}).has_value();
}

// With the clock at 5.0 an unfinished track restarts; at 2.0, or once the track has completed, the
// step goes to the entry before it in play order. Where previousIndex has none, the track restarts
// as well.
void MusicPlayer::previous()
{
    if (!m_current)
        return;
    if (m_clock.currentTime() > 3.0 && !m_trackCompleted) {
        seek(0);
        return;
    }
    m_failedPaths.clear();
    const bool wasPlaying = m_isPlaying;
    if (const std::optional<qint64> index = m_queue.previousIndex()) {
        setQueueIndex(*index);
        loadEntry(*index, wasPlaying);
        return;
    }
    seek(0);
}

void MusicPlayer::playQueueEntry(qint64 position)
{
    if (!m_queue.isValid(position))
        return;
    const bool wasPlaying = m_isPlaying;
    m_failedPaths.clear();
    setQueueIndex(position);
    loadEntry(position, wasPlaying);
    registerRemoteCommands();
}

void MusicPlayer::removeFromQueue(const QList<qint64> &offsets)
{
    if (offsets.isEmpty())
        return;
    const bool wasPlaying = m_isPlaying;
    // Taken before the queue changes. An id, unlike a path, tells this entry from another one of
    // the same file.
    const std::optional<QUuid> trackID = m_current ? std::optional(m_current->id) : std::nullopt;
    m_queue.remove(offsets);
    Q_EMIT queueChanged();
    if (m_queue.isEmpty()) {
        renewFolderRequest();
        stop(true);
        return;
    }
    const std::optional<MusicQueueEntry> current = m_queue.current();
    if (!current)
        return;
    if (trackID && current->id == *trackID)
        updateRemoteCommands();
    else
        loadEntry(*m_queue.index, wasPlaying);
}

void MusicPlayer::moveInQueue(const QList<qint64> &offsets, qint64 destination)
{
    const std::optional<QUuid> trackID = m_current ? std::optional(m_current->id) : std::nullopt;
    m_queue.move(offsets, destination);
    Q_EMIT queueChanged();
    const std::optional<MusicQueueEntry> current = m_queue.current();
    if (!current)
        return;
    if (trackID && current->id == *trackID)
        updateRemoteCommands();
    else
        loadEntry(*m_queue.index, m_isPlaying);
}

void MusicPlayer::setShuffle(bool on)
{
    const bool changed = m_queue.shuffle != on;
    m_queue.shuffle = on;
    // Asking for the setting already in force must not reshuffle the queue. Switching on puts the
    // current entry first; switching off returns to list order.
    if (changed)
        m_queue.rebuildPlayOrder(on);
    Q_EMIT queueChanged();
    updateRemoteCommands();
}

// The index and play order stay, but hasNext may change: on the last entry, going from off to all
// gives it a next one.
void MusicPlayer::cycleRepeat()
{
    m_queue.repeatMode = RepeatModes::next(m_queue.repeatMode);
    Q_EMIT queueChanged();
    updateRemoteCommands();
}

void MusicPlayer::toggleMute()
{
    if (m_volume > 0) {
        // Saved before setVolume(0), so that the next toggle can go back to it.
        m_lastAudibleVolume = m_volume;
        setVolume(0);
    } else {
        setVolume(m_lastAudibleVolume);
    }
}

// Mutes the engine directly and leaves m_volume alone, so toggleMute does not take this state for
// a volume of zero.
void MusicPlayer::setTransientMute()
{
    m_transientMute = true;
    m_engine->setMuted(true);
}
