// Moving a pane to a folder or a result list, its history, and opening items.
#include "browser/BrowserState.h"

#include "browser/RecentFolders.h"
#include "core/DebugTrace.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QMimeDatabase>

// A new folder pushes the current location onto the back history and drops the forward one. The
// pane's own folder adds no history: it uncovers the listing from mail or remote mode and loads
// again only when there is something to select.
void BrowserState::goTo(const QString &folder, const std::optional<QString> &selecting)
{
    // Comes before the reload because it sets loading to false, which the reload then turns on
    // again.
    cancelSearch();
    const QString target = standardizedPath(folder);
    if (m_location.isFolder() && standardizedPath(m_location.folderPath()) == target) {
        setRemote(nullptr);
        setMailAccount(std::nullopt);
        if (selecting)
            reload(selecting, false);
        return;
    }
    QList<Location> back = m_back;
    back.append(m_location);
    setBack(back);
    setForward({});
    setMailAccount(std::nullopt);
    setLocation(Location::folder(target));
    setSelection({});
    // The reload writes m_wantSelect only when it is given a path, so a target left over from an
    // earlier load is cleared here. Otherwise that load's target would decide the selection in the
    // new folder.
    m_wantSelect = selecting ? std::optional<QString>(standardizedPath(*selecting)) : std::nullopt;
    setFilter(QString());
    setRemote(nullptr);
    resetColumnsAndTree();
    rememberRecentFolder(target, m_settings);
    reload(selecting, false);
}

// Turns a list of paths into a location of its own with a history step, so going back returns to
// the folder or list shown before.
void BrowserState::showResults(const QString &title, const QStringList &paths, bool stoppedAtLimit)
{
    if (m_searchingTitle && *m_searchingTitle == title) {
        // The pane's own search delivering: it ends here, not cancelled.
        setSearchingTitle(std::nullopt);
        // Zero means that no search is running. Loading stays on, since the reload below goes on
        // to list the hits.
        m_searchTask = 0;
        m_searchFuture = {};
    } else {
        cancelSearch();
    }
    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        // Duplicates are judged by standardized path, but the first spelling is kept as it was
        // given.
        const QString key = standardizedPath(path);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(path);
    }
    QList<Location> back = m_back;
    back.append(m_location);
    setBack(back);
    setForward({});
    setLocation(Location::results(title, unique, stoppedAtLimit));
    setSelection({});
    setFilter(QString());
    setRemote(nullptr);
    setMailAccount(std::nullopt);
    resetColumnsAndTree();
    reload(std::nullopt, false);
}

// One call undoes one layer: mail mode, then remote mode, then the location itself.
void BrowserState::goBack()
{
    cancelSearch();
    // Mail and remote modes lie over the location: leaving them is the first step back.
    if (m_mailAccount) {
        setMailAccount(std::nullopt);
        return;
    }
    if (m_remote) {
        setRemote(nullptr);
        return;
    }
    if (m_back.isEmpty())
        return;
    QList<Location> back = m_back;
    const Location previous = back.takeLast();
    setBack(back);
    QList<Location> forward = m_forward;
    forward.append(m_location);
    setForward(forward);
    // Read before setLocation replaces it. Going back from /home/a/docs to /home/a selects docs
    // there.
    const std::optional<QString> left = m_location.isFolder() ? std::optional<QString>(m_location.folderPath())
                                                              : std::nullopt;
    setFilter(QString());
    setLocation(previous);
    setSelection({});
    m_wantSelect.reset();
    resetColumnsAndTree();
    reload(childToReselect(left, previous), false);
}

// Unlike going back, this leaves mail and remote mode and clears the filter in the same call, even
// when there is no forward entry to move to.
void BrowserState::goForward()
{
    cancelSearch();
    setMailAccount(std::nullopt);
    setRemote(nullptr);
    setFilter(QString());
    if (m_forward.isEmpty())
        return;
    QList<Location> forward = m_forward;
    const Location next = forward.takeLast();
    setForward(forward);
    QList<Location> back = m_back;
    back.append(m_location);
    setBack(back);
    setLocation(next);
    setSelection({});
    m_wantSelect.reset();
    resetColumnsAndTree();
    reload(std::nullopt, false);
}

// Does nothing in a result list or at the root. From /home/a/docs it goes to /home/a with docs
// selected, as an ordinary history step.
void BrowserState::goUp()
{
    if (!m_location.isFolder())
        return;
    const QString folder = standardizedPath(m_location.folderPath());
    if (folder == QStringLiteral("/"))
        return;
    goTo(QFileInfo(folder).path(), folder);
}

void BrowserState::open(const FileItem &item)
{
    if (item.isDirectory && !item.isPackage) {
        goTo(item.path());
        return;
    }
    // Needs an audio file, the setting and a player callback; if one is missing, the file goes to
    // its application.
    if (isAudioFile(item.path()) && playsAudioInternally(m_settings) && m_services.playFolder) {
        m_services.playFolder(QFileInfo(item.path()).path(), item.path());
        return;
    }
    handToApplication(item);
}

// A single item opens as usual and may move the pane. Among several, folders are skipped, since
// one pane cannot enter them all.
void BrowserState::openSelection()
{
    const QList<FileItem> selected = selectedItems();
    if (selected.size() == 1) {
        open(selected.first());
        return;
    }
    auto isFolder = [](const FileItem &item) { return item.isDirectory && !item.isPackage; };
    QStringList audio;
    QSet<QString> audioPaths;
    for (const FileItem &item : selected) {
        if (!isFolder(item) && isAudioFile(item.path())) {
            audio.append(item.path());
            audioPaths.insert(item.path());
        }
    }
    // Decided once for the whole selection: the audio files go to the player as one list starting
    // at the first, or each goes to its application with the rest.
    const bool playing = playsAudioInternally(m_settings) && !audio.isEmpty() && m_services.playFiles;
    if (playing)
        m_services.playFiles(audio, 0);
    for (const FileItem &item : selected) {
        if (isFolder(item) || (playing && audioPaths.contains(item.path())))
            continue;
        handToApplication(item);
    }
}

// A program file (an executable or a .desktop entry) would run rather than open: it runs
// only when the person agrees, and without a way to ask it never does (openOnRequest).
void BrowserState::handToApplication(const FileItem &item)
{
    FileOpener *opener = m_services.opener ? m_services.opener : &FileOpener::system();
    const std::optional<QString> error = openOnRequest(item.path(), *opener, m_services.confirmRun);
    // Stored on success too, so an earlier error is cleared.
    m_openError = error;
    if (error) {
        debugTrace(QStringLiteral("open failed: ") + *error);
        Q_EMIT openFailed(item.path(), *error);
    }
}

// Judged by the last extension alone, in any letter case; the file is not read and need not exist.
bool isAudioFile(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return false;
    static const QSet<QString> known = {QStringLiteral("mp3"),  QStringLiteral("m4a"),  QStringLiteral("aac"),
                                        QStringLiteral("wav"),  QStringLiteral("aiff"), QStringLiteral("flac"),
                                        QStringLiteral("caf"),  QStringLiteral("alac")};
    if (known.contains(extension))
        return true;
    static const QMimeDatabase database;
    // Extensions outside the short list are looked up through a made-up name, so the MIME database
    // matches on the extension without touching the disk.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    if (type.isDefault())
        return false;
    if (type.name().startsWith(QStringLiteral("audio/")))
        return true;
    // A type may be named otherwise and still inherit from an audio type.
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (ancestor.startsWith(QStringLiteral("audio/")))
            return true;
    }
    return false;
}
