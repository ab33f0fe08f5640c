#pragma once

#include "shell/LaunchOptions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class BrowserState;
class PaneModel;

// The application object: what the whole process shares about its windows, made on first
// use and kept for the process. The application-wide notifications are its signals; any
// part of Velto may emit them, and every browser tab listens. Main thread only: signals are
// emitted and delivered there, directly.
//
// A "browser window" here is one browser tab (BrowserTab): each tab has its own state, title
// and notifications, as a window of its own would; the top-level windows only group tabs.
class VeltoApp : public QObject
{
    Q_OBJECT

public:
    static VeltoApp &shared();

    // --- Launch ----------------------------------------------------------------------------
    const LaunchOptions &launchOptions() const { return m_launchOptions; }
    void setLaunchOptions(const LaunchOptions &options) { m_launchOptions = options; }

    // --- Folders waiting for the next new tab -----------------------------------------------
    // Every new tab takes the first waiting folder in place of its own, while one waits.
    const QStringList &pendingFolders() const { return m_pendingFolders; }
    void appendPendingFolder(const QString &folder) { m_pendingFolders.append(folder); }
    std::optional<QString> takePendingFolder();
    // The item the next tab that shows `folder` (standardized) selects, once.
    void setPendingSelection(const QString &folder, const QString &item);
    std::optional<QString> takePendingSelection(const QString &folder);

    // --- The browser tab that was key most recently ----------------------------------------
    // Weak: none once that tab is gone.
    QObject *lastKeyBrowserWindow() const { return m_lastKey; }
    void setLastKeyBrowserWindow(QObject *window) { m_lastKey = window; }

    // --- Window registry --------------------------------------------------------------------
    // Weak entries: a closed tab simply drops out.
    struct WindowEntry
    {
        QPointer<QObject> window;
        QPointer<BrowserState> state;
        QPointer<PaneModel> panes;
    };
    // Drops the entries whose tab is gone or is `window`, then appends `window`'s entry.
    void registerBrowserWindow(QObject *window, BrowserState *state, PaneModel *panes);
    // The live entries in registration order.
    QList<WindowEntry> browserWindows() const;

    // --- The snapshot's state text -----------------------------------------------------------
    // The record of the browser tab that staged the snapshot harness's scenario last (each
    // staging replaces the provider); empty while none did, or once that tab is gone.
    void setSnapshotStateText(std::function<QString()> provider) { m_snapshotStateText = std::move(provider); }
    QString snapshotStateText() const { return m_snapshotStateText ? m_snapshotStateText() : QString(); }

    // --- Staying alive without windows -------------------------------------------------------
    // Linux desktops have no application menu without a window, so the process ends when its
    // last window closes, unless a keep-alive says work is still running (a transfer, the
    // music player). Such a subsystem adds its test once and calls keepAliveChanged() when
    // its work ends; the shell then ends the process if no window is open.
    using KeepAlive = std::function<bool()>;
    void addKeepAlive(KeepAlive busy) { m_keepAlives.append(std::move(busy)); }
    bool keepsRunning() const;

Q_SIGNALS:
    // Go to `folder` in the tab `window` (only that tab acts); with `select`, select that item.
    void veltoOpenFolder(const QString &folder, QObject *window, const QString &select);
    // Open `folder` in a new tab beside `window`'s; with no window, beside the key tab's.
    void veltoNewTab(const QString &folder, QObject *window);
    // Preview `path` in the key tab.
    void veltoPreview(const QString &path);
    // The snapshot harness's scenario: every tab stages it (developer use).
    void veltoDebug(const QVariantMap &entries);
    // A keep-alive's answer may have changed.
    void keepAliveChanged();

private:
    LaunchOptions m_launchOptions;
    QStringList m_pendingFolders;
    QHash<QString, QString> m_pendingSelections;
    QPointer<QObject> m_lastKey;
    QList<WindowEntry> m_windows;
    QList<KeepAlive> m_keepAlives;
    std::function<QString()> m_snapshotStateText;
};
