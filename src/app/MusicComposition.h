#pragma once

#include "shell/VeltoCommands.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class MprisService;
class MusicPlayer;

// The music player in the program: the panes hand audio files to it (open, "Play"), the item
// menus queue them ("Play Next", "Add to Queue"), every browser window's main pane shows its
// mini player, the Music menu steers it, the desktop's media controls see it over MPRIS (the
// bus name is taken when the first track loads, so a Velto that plays nothing never shows up
// there), and the process stays while it plays with no window open. Made once by the windowed
// start before the first window. Main thread.
class MusicComposition : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Brings a browser window to the front, opening one when none is open.
        std::function<void()> raise;
        std::function<void()> quit;
    };

    explicit MusicComposition(MusicPlayer &player, QObject *parent = nullptr);
    ~MusicComposition() override;

    // The window hooks for MPRIS's Raise and Quit, once the windows exist.
    void setHooks(Hooks hooks);
    // The Music menu's view of the player.
    MusicControls *controls() const { return m_controls.get(); }
    MprisService *mpris() const { return m_mpris.get(); }
    // "VeltoPlay": the folder's audio files play, muted.
    void playAtLaunch(const QString &folder);

private:
    MusicPlayer &m_player;
    Hooks m_hooks;
    std::unique_ptr<MusicControls> m_controls;
    std::unique_ptr<MprisService> m_mpris;
    bool m_busTried = false;
};
