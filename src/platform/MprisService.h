#pragma once

#include "platform/NowPlaying.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

// The music player's Now Playing and media keys on Linux: MPRIS2 on the session bus as
// org.mpris.MediaPlayer2.velto (the desktop's media controls, media keys and tools such as
// playerctl speak it). It serves org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2:
//   Play, Pause, PlayPause, Next, Previous, SetPosition and Seek go to the command handlers
//   (NowPlayingCenter); Stop pauses and goes back to the start; Raise and Quit go to the hooks;
//   OpenUri is not supported. A command that its handler refuses has no effect, as MPRIS asks.
//   PlaybackStatus, Metadata (trackid, title, artist, album, length, url, artUrl), the Can…
//   flags (from the enabled commands), Volume (read and written through the hooks), Rate 1,
//   and Position, extrapolated from the last published time and rate as MPRIS clients do.
//
// PropertiesChanged goes out only for properties whose value changed, gathered into one
// signal per turn of the event loop; Seeked goes out when the published position jumps. The
// artwork is written as a PNG into Velto's cache on a worker (once per track) for artUrl.
// A call from a connection of another user is refused with AccessDenied. Without a session
// bus start() fails and nothing is served; publishing then only keeps the values.
//
// Main thread.
class MprisService : public QObject, public NowPlayingCenter
{
    Q_OBJECT

public:
    static constexpr const char *serviceName = "org.mpris.MediaPlayer2.velto";
    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *rootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char *playerInterface = "org.mpris.MediaPlayer2.Player";

    struct Hooks
    {
        std::function<void()> raise;            // null: CanRaise false
        std::function<void()> quit;             // null: CanQuit false
        std::function<double()> volume;         // null: 1
        std::function<void(double)> setVolume;  // null: Volume cannot be set
    };

    explicit MprisService(Hooks hooks, QObject *parent = nullptr);
    ~MprisService() override;

    // Connects to the session bus, exports the object and takes the name (with
    // ".instance<pid>" appended when another program holds it). False when it cannot;
    // note() says why, for the trace. A bus that is not advertised is not started on demand.
    bool start();
    // The same on a given connection (tests use a private bus).
    bool start(const QDBusConnection &connection);
    QString note() const { return m_note; }
    bool isServing() const { return m_serving; }
    QString busName() const { return m_busName; }

    // NowPlayingCenter.
    void setNowPlaying(const std::optional<NowPlayingInfo> &info, NowPlayingState state) override;
    int addTarget(RemoteCommand command, Handler handler) override;
    void removeTarget(RemoteCommand command, int target) override;
    void setCommandEnabled(RemoteCommand command, bool enabled) override;

    // The volume the hooks answer changed: announce it.
    void volumeChanged();

    // The properties of one interface as served now (Position included).
    QVariantMap properties(const QString &interface) const;
    // The object path that names a track id in Metadata.
    static QString trackPath(const QString &trackID);
    // Seconds into the track now: the published time moved on by the rate.
    double position() const;

Q_SIGNALS:
    // The artwork file of the current track was written (artUrl now names it).
    void artworkWritten();

private:
    class BusObject;
    friend class BusObject;

    bool handle(const QDBusMessage &message, const QDBusConnection &connection);
    bool callerIsSameUser(const QDBusMessage &message, const QDBusConnection &connection);
    void call(const QDBusMessage &message, const QDBusConnection &connection);
    // Runs the last handler attached to `command`; false when none answered success.
    bool run(RemoteCommand command, double position = 0);
    QVariantMap metadata() const;
    QString introspection() const;
    // Sends PropertiesChanged for what differs from what was sent, once per event loop turn.
    void scheduleAnnounce();
    void announce();
    void writeArtwork();
    void removeArtworkFile();

    Hooks m_hooks;
    std::unique_ptr<BusObject> m_object;
    QDBusConnection m_bus{QString()};
    bool m_serving = false;
    QString m_busName;
    QString m_note;

    std::optional<NowPlayingInfo> m_info;
    NowPlayingState m_state = NowPlayingState::stopped;
    QDateTime m_publishedAt;
    struct Target
    {
        int id;
        RemoteCommand command;
        Handler handler;
    };
    QList<Target> m_targets;
    int m_lastTarget = 0;
    QHash<int, bool> m_enabled; // by RemoteCommand
    QHash<QString, QVariantMap> m_announced; // by interface
    bool m_announceScheduled = false;
    QHash<QString, bool> m_senderAllowed;

    QString m_artTrack;   // the track whose picture is written (or being written)
    QString m_artPath;    // the written file; empty while none
};
