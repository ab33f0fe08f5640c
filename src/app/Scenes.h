#pragma once

#include "shell/BrowserWindowRequest.h"
#include "shell/KeyBindings.h"
#include "app/WindowSession.h"
#include "browser/PaneServices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class ActivityWindow;
class BrowserWindow;
class MenuBar;
class MusicControls;
class QAction;
class FileOpsUndo;
class HelpWindow;
class MailWindow;
class QWidget;
class Settings;
class SettingsWindow;

// Velto's windows: any number of browser windows (each a top-level window of tabs, 1180×720),
// and one each of Activity (760×520, Ctrl+Shift+L), Velto Help (560×640), Mail (1200×800,
// Ctrl+Shift+M) and Settings. Asking for a single window again brings the one there is to the
// front. The two scene keys work in every Velto window, and every window carries the whole
// menu bar (app/MenuBar): a browser window's commands act on its focused pane, the others'
// on none.
//
// It also keeps the session: the browser windows open now are saved to the settings as they
// change (tabs opened, closed, moved or switched, folders changed), and restored at the next
// launch. A browser window closed while others stay open leaves the record; the last one
// closed stays in it, since on Linux closing the last window is how the program is left.
// The process ends when its last window closes, unless VeltoApp's keep-alives say work still
// runs; then it ends when that work reports its end with no window open.
//
// Main thread. The application makes one for the process; tests make their own with private
// services and settings.
class Scenes : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize browserSize{1180, 720};
    // The last browser window's frame (QWidget::saveGeometry, base64), for the next window.
    inline static const QString frameKey = QStringLiteral("browserWindowFrame");
    static constexpr QSize activitySize{760, 520};
    static constexpr QSize helpSize{560, 640};
    static constexpr QSize mailSize{1200, 800};
    // Where a window of `frame` opens within a screen's free `area`: no larger than the area
    // leaves room for (frame included), and centred there when it would hang over an edge.
    static QRect placeInside(const QRect &frame, const QRect &area);

    // `settings` null: the process's. `endProcess` is called when the last window is gone
    // (QCoreApplication::quit when not given).
    explicit Scenes(BrowserServices services = BrowserServices::shared(), Settings *settings = nullptr,
                    QObject *parent = nullptr);
    ~Scenes() override;

    void setEndProcess(std::function<void()> endProcess) { m_endProcess = std::move(endProcess); }
    // The music player the menu bars of windows opened from now on steer; null: none (the
    // Music menu's entries are disabled).
    void setMusicControls(MusicControls *music) { m_music = music; }

    // --- Browser windows --------------------------------------------------------------------
    // A new top-level window with one tab per request (one on the home folder for none), the
    // `current` one shown. Each tab takes a waiting pending folder first.
    BrowserWindow *openBrowserWindow(const QList<BrowserWindowRequest> &tabs = {}, int current = 0);
    // New Window: the first pending folder, else the focused pane's folder, else home.
    BrowserWindow *newWindow();
    // The open browser windows, oldest first.
    QList<BrowserWindow *> browserWindows() const;

    // --- Single windows ---------------------------------------------------------------------
    ActivityWindow *showActivity();
    HelpWindow *showHelp();
    MailWindow *showMail();
    SettingsWindow *showSettings();
    // The single window of a scene id: "activity", "help" or "mail"; other ids do nothing.
    void openSceneWindow(const QString &id);
    // The floating shelf panel, made on first use; items gone from disk leave it first.
    QWidget *showShelf();

    // --- Session ----------------------------------------------------------------------------
    // At launch: the saved browser windows, else one browser window on the home folder (which
    // the "VeltoFolder" launch option, as a pending folder, replaces). OpeningLimits caps the
    // windows and their tabs, with a note saying what was left out; the first window opens
    // at once, the others one after another, each shown over several turns of the event loop
    // once the one before painted.
    void restoreOrOpen();
    QList<SavedBrowserWindow> currentSession() const;
    void saveSession();
    // Quit: saves every open browser window, closes all windows and ends the process.
    void quit();

Q_SIGNALS:
    void browserWindowOpened(BrowserWindow *window);
    // The saved session held more than a start brings back; the note's sentence.
    void sessionLeftOut(const QString &sentence);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void placeOverActiveWindow(QWidget &window);
    static void keepOnScreen(QWidget &window);
    enum class Escape { closes, passes };
    template <typename Window, typename Make>
    Window *present(QPointer<Window> &slot, QSize size, Make make, Escape escape = Escape::closes);
    void watch(BrowserWindow *window);
    // The scene keys' actions on `window`, for its menu bar.
    QHash<KeyCommand, QAction *> addSceneKeys(QWidget *window);
    // Every window has the whole menu bar; a browser window's acts on its focused pane.
    MenuBar *installMenuBar(QWidget &window, BrowserWindow *browser, QHash<KeyCommand, QAction *> provided);
    void showActivityWindow() { showActivity(); }
    void showMailWindow() { showMail(); }
    void browserWindowClosing(BrowserWindow *window);
    void rememberFrame(const QWidget *window);
    void endIfIdle();
    void restoreLater(QList<SavedBrowserWindow> windows);
    // New Window from the menus and keys: newWindow's window, shown in steps.
    void newWindowInSteps();
    QString newWindowFolder() const;
    // A browser window with its tabs and menu bar, not shown yet.
    BrowserWindow *makeBrowserWindow(const QList<BrowserWindowRequest> &tabs, int current);
    // Shows a window made by makeBrowserWindow over several turns of the event loop; `shown`
    // comes in a later turn once it painted its first frame (or went away before).
    void showInSteps(BrowserWindow *window, std::function<void()> shown);
    void nextStep(QPointer<BrowserWindow> window, std::shared_ptr<QList<std::function<void()>>> steps,
                  std::function<void()> shown);
    // Ends the process once.
    void end();
    bool anyWindowOpen() const;
    Settings &settings() const;

    BrowserServices m_services;
    Settings *m_settings = nullptr;
    std::function<void()> m_endProcess;
    QList<QPointer<BrowserWindow>> m_browserWindows;
    QPointer<ActivityWindow> m_activity;
    std::unique_ptr<FileOpsUndo> m_undo;
    QPointer<HelpWindow> m_help;
    QPointer<MailWindow> m_mail;
    QPointer<SettingsWindow> m_settingsWindow;
    MusicControls *m_music = nullptr;
    bool m_quitting = false;
    bool m_restoring = false;
    bool m_ended = false;
};
