/*
 * Opens, replaces and closes a tab's second pane as the main pane's dualPane changes. Opening is
 * asynchronous: a worker checks the remembered folder, and the answer creates the pane only if
 * that same check is still current. m_opening ties the two halves together, and closing resets it.
 * Closing also stores the folder that the next opening will look for.
 */
#include "browser/PaneModel.h"

#include "browser/BrowserState.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "core/Storage.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrentRun>

namespace {

const QString otherPaneFolderKey = QStringLiteral("otherPaneFolder");

Settings &settingsOf(const BrowserState &state)
{
    return state.services().settings ? *state.services().settings : Settings::shared();
}

} // namespace

BrowserState *PaneModel::other() const
{
    return m_other;
}

void PaneModel::setOther(BrowserState *state)
{
    // Without this return, passing the current pane again would schedule the deletion of the very
    // state being kept.
    if (state == m_other)
        return;
    if (m_other)
        m_other->deleteLater();
    if (state)
        state->setParent(this);
    // Assigned before the signal, so slots that call other() see the new pane.
    m_other = state;
    Q_EMIT otherChanged();
}

void PaneModel::setActiveOther(bool value)
{
    if (value == m_activeOther)
        return;
    m_activeOther = value;
    Q_EMIT activeOtherChanged();
}

BrowserState *PaneModel::activeState(BrowserState *main) const
{
    // The flag can be set while there is no second pane, so both are tested.
    return m_activeOther && m_other ? m_other.data() : main;
}

void PaneModel::followDualPane(BrowserState &main)
{
    // Following the same pane again would otherwise connect applyDualPane twice.
    if (m_main)
        disconnect(m_main, nullptr, this, nullptr);
    m_main = &main;
    connect(&main, &BrowserState::dualPaneChanged, this, &PaneModel::applyDualPane);
    // The signal reports changes only; this applies the value dualPane already has.
    applyDualPane();
}

void PaneModel::applyDualPane()
{
    if (!m_main)
        return;
    if (m_main->dualPane()) {
        // While a check is running m_other is still null, so m_opening is what stops a second one
        // from starting.
        if (!m_other && !m_opening)
            openOther();
    } else {
        closeOther();
    }
}

void PaneModel::openOther()
{
    // Ids are not reused: open takes 1, close sets m_opening to 0, reopening takes 2, and the late
    // answer of check 1 is dropped because 1 is not 2.
    const int id = m_opening = ++m_openCounter;
    const QString remembered = settingsOf(*m_main).stringValue(otherPaneFolderKey);
    const auto exists = m_main->services().exists;
    // Something at the remembered path: asked on a worker, since a dead mount would hang.
    QFuture<bool> there = remembered.isEmpty() || !exists
        ? QtFuture::makeReadyFuture(false)
        : QtConcurrent::run(diskQuestionPool(), [exists, remembered] { return exists(remembered, true); });
    onFutureResult(this, there, [this, id, remembered](bool found) {
        if (id != m_opening)
            return;
        m_opening = 0;
        // The main pane may have gone, or setOther may have supplied a pane, while the worker was
        // asking.
        if (!m_main || !m_main->dualPane() || m_other)
            return;
        const QString folder = found ? standardizedPath(remembered) : fallbackFolder(*m_main);
        setOther(new BrowserState(folder, m_main->services()));
    });
}

void PaneModel::closeOther()
{
    // Makes the answer of a running check stale, even when no pane exists yet.
    m_opening = 0;
    if (m_other) {
        const Location &location = m_other->location();
        if (location.isFolder() && m_main)
            settingsOf(*m_main).setString(otherPaneFolderKey, location.folderPath());
        setOther(nullptr);
    }
    setActiveOther(false);
}

QString PaneModel::fallbackFolder(const BrowserState &main)
{
    return main.location().isFolder() ? main.location().folderPath() : Paths::homeFolder();
}

QStringList PaneModel::quickLocations(const QString &home, const QStringList &userFolders,
                                      const std::optional<QString> &applications, const QStringList &cloudFolders,
                                      const QStringList &volumes)
{
    QStringList places{home};
    places += userFolders;
    if (applications)
        places.append(*applications);
    // Five cloud folders give the first three; two give both.
    places += cloudFolders.mid(0, quickCloudFolders);
    places += volumes;
    return places;
}

QStringList PaneModel::quickLocations()
{
    const QString home = Paths::homeFolder();
    QStringList userFolders;
    for (const auto kind : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                            QStandardPaths::DownloadLocation})
        userFolders.append(standardizedPath(QStandardPaths::writableLocation(kind)));
    // Linux has no /Applications; a person's own ~/Applications stands in when there is one.
    const QString applications = childPath(home, QStringLiteral("Applications"));
    const bool hasApplications = QFileInfo(applications).isDir();
    // A private set of places: the shared one belongs to the main thread.
    const QStringList cloud = StoragePlaces(PlaceEnvironment::system()).cloudPlacePaths();
    return quickLocations(home, userFolders, hasApplications ? std::optional(applications) : std::nullopt, cloud,
                          mountedVolumes());
}
