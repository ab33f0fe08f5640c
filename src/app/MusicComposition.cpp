/*
 * Connects one MusicPlayer to the parts of the program that start, show or control music. The
 * constructor installs callbacks for browser panes, context menus and the mini player, wraps the
 * player in PlayerControls, and sets up the MPRIS service, which starts with the first track. The
 * installed callbacks hold a guarded pointer and do nothing once the player is gone, while this
 * object itself uses a plain reference, so the player must outlive it.
 */
#include "app/MusicComposition.h"

#include "shell/VeltoApp.h"
#include "browser/PaneServices.h"
#include "core/DebugTrace.h"
#include "music/MiniPlayerBar.h"
#include "music/MusicPlayer.h"
#include "platform/MprisService.h"
#include "shell/ContextMenuHooks.h"
#include "window/PaneColumn.h"

#include <QPointer>

namespace {

class PlayerControls final : public MusicControls
{
public:
    explicit PlayerControls(MusicPlayer &player)
        : m_player(player)
    {
        // Four player signals become the one changed signal, after which listeners ask the getters
        // again. The braced list needs a single type, so a signal with other parameters has to be
        // connected separately.
        for (auto signal : {&MusicPlayer::isPlayingChanged, &MusicPlayer::currentChanged, &MusicPlayer::queueChanged,
                            &MusicPlayer::soundAvailabilityChanged})
            connect(&player, signal, this, &MusicControls::changed);
    }
    bool isPlaying() const override { return m_player.isPlaying(); }
    bool hasCurrent() const override { return m_player.current().has_value(); }
    bool hasNext() const override { return m_player.hasNext(); }
    bool canPlayPause() const override
    {
        // Pausing stays possible while a track plays even if sound has become unavailable;
        // starting one needs sound. Without a current track the answer is no.
        return hasCurrent() && (m_player.isPlaying() || !m_player.soundUnavailable());
    }
    void togglePlayPause() override { m_player.togglePlayPause(); }
    void next() override { m_player.next(); }
    void previous() override { m_player.previous(); }

private:
    MusicPlayer &m_player;
};

} // namespace

MusicComposition::MusicComposition(MusicPlayer &player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    QPointer<MusicPlayer> target(&player);
    BrowserServices::setMusicPlayer(
        [target](const QString &folder, const QString &start) {
            // An empty start name means no particular file, which playFolder() takes as nullopt.
            if (target)
                target->playFolder(folder, start.isEmpty() ? std::nullopt : std::optional<QString>(start));
        },
        [target](const QStringList &files, int start) {
            if (target)
                target->playFiles(files, start);
        });
    ContextMenuHooks::install([target](ContextMenuHooks &hooks) {
        hooks.playNext = [target](const QStringList &files) {
            if (target)
                target->playNext(files);
        };
        hooks.addToQueue = [target](const QStringList &files) {
            if (target)
                target->addToQueue(files);
        };
    });
    PaneColumn::setMiniPlayerMaker([target](QWidget *parent) -> QWidget * {
        return target ? new MiniPlayerBar(*target, parent) : nullptr;
    });
    m_controls = std::make_unique<PlayerControls>(player);

    MprisService::Hooks mprisHooks;
    // m_hooks is looked up at the time of the call, so hooks given later through setHooks() take
    // effect, and until then a request does nothing.
    mprisHooks.raise = [this] {
        if (m_hooks.raise)
            m_hooks.raise();
    };
    mprisHooks.quit = [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    };
    mprisHooks.volume = [target] { return target ? target->volume() : 1.0; };
    mprisHooks.setVolume = [target](double volume) {
        if (target)
            target->setVolume(volume);
    };
    m_mpris = std::make_unique<MprisService>(mprisHooks);
    player.setNowPlayingCenter(m_mpris.get());
    connect(&player, &MusicPlayer::volumeChanged, m_mpris.get(), &MprisService::volumeChanged);
    connect(&player, &MusicPlayer::currentChanged, this, [this] {
        // The bus is tried once, at the first change that leaves a current track. The flag is set
        // before start(), so later tracks do not try again whatever the outcome.
        if (m_busTried || !m_player.current())
            return;
        m_busTried = true;
        m_mpris->start();
        debugTrace(QStringLiteral("music: ") + m_mpris->note());
    });

    // The process outlives its last window while music plays.
    VeltoApp &app = VeltoApp::shared();
    // Once the player is gone this answers false, so it no longer holds the process open.
    app.addKeepAlive([target] { return target && target->isPlaying(); });
    connect(&player, &MusicPlayer::isPlayingChanged, &app, &VeltoApp::keepAliveChanged);
}

MusicComposition::~MusicComposition()
{
    // m_mpris is destroyed after this body, so the player has to let go of it first. The makers
    // and callbacks installed by the constructor are then replaced with empty ones.
    m_player.setNowPlayingCenter(nullptr);
    PaneColumn::setMiniPlayerMaker({});
    BrowserServices::setMusicPlayer({}, {});
}

void MusicComposition::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

void MusicComposition::playAtLaunch(const QString &folder)
{
    // Set before playFolder(), so that it already applies when the first track starts.
    m_player.setTransientMute();
    m_player.playFolder(folder, std::nullopt);
}
