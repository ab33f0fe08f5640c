#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class BrowserState;

// The dual-pane state of one browser tab: the second pane's BrowserState (none with one
// pane) and whether the second pane is the active one. The tab owns it; the second pane's
// state is a child of this object and lives until setOther replaces it. Main thread only.
//
// Dual-pane mode follows the main pane's `dualPane` (followDualPane): turned on, the second
// pane opens on the folder it showed when it was last closed ("otherPaneFolder"), when
// something is still there, else on the main pane's folder (the home folder when the main
// pane shows a result list); turned off, the second pane's folder is remembered (a result
// list leaves the remembered folder alone) and the main pane becomes the active one.
class PaneModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool activeOther READ activeOther WRITE setActiveOther NOTIFY activeOtherChanged)

public:
    using QObject::QObject;

    BrowserState *other() const;
    // Takes `state` (may be null); the former second pane is deleted later, after the views
    // that show it have let go of it.
    void setOther(BrowserState *state);

    bool activeOther() const { return m_activeOther; }
    void setActiveOther(bool value);

    // The pane the keyboard, the menus and the focused commands act on: the second pane
    // while it exists and is active, else `main`.
    BrowserState *activeState(BrowserState *main) const;

    // Opens or closes the second pane now and whenever `main`'s `dualPane` changes. Whether
    // the remembered folder is still there is asked of the disk on a worker, so the second
    // pane appears a moment after the switch; switching off meanwhile drops the answer.
    void followDualPane(BrowserState &main);
    // Closes the second pane as switching dual-pane mode off does (no change of `dualPane`).
    void closeOther();
    // Whether a second pane is on its way (the remembered folder is being checked).
    bool isOpening() const { return m_opening != 0; }

    // The second pane's folder when nothing remembered is left: the main pane's folder, or
    // the home folder while it shows a result list.
    static QString fallbackFolder(const BrowserState &main);

    // The location menu of the second pane, in order: the home folder, the desktop,
    // documents and downloads folders, `applications` when there is one, the first three
    // cloud folders, then every mounted volume. Pure.
    static QStringList quickLocations(const QString &home, const QStringList &userFolders,
                                      const std::optional<QString> &applications, const QStringList &cloudFolders,
                                      const QStringList &volumes);
    // The same for this computer, built afresh for each menu: the XDG user folders,
    // ~/Applications when it exists (the one entry checked), the cloud folders, the volumes.
    // Lists the home folder and the gvfs folder, so it may block on a hung share: any
    // thread, never the main one.
    static QStringList quickLocations();

    static constexpr int quickCloudFolders = 3;

    // Where the location menu gets its quick locations: quickLocations() unless replaced (a
    // test stands in for the disk). Called on a worker of diskQuestionPool().
    using QuickLocationLister = std::function<QStringList()>;
    const QuickLocationLister &quickLocationLister() const { return m_quickLocationLister; }
    void setQuickLocationLister(QuickLocationLister lister) { m_quickLocationLister = std::move(lister); }

Q_SIGNALS:
    void otherChanged();
    void activeOtherChanged();

private:
    void applyDualPane();
    void openOther();

    QPointer<BrowserState> m_main;
    QPointer<BrowserState> m_other;
    bool m_activeOther = false;
    int m_opening = 0; // the id of the folder check on its way, 0 for none
    int m_openCounter = 0;
    QuickLocationLister m_quickLocationLister = [] { return quickLocations(); };
};
