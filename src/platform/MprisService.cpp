/*
 * Puts the music player on the session bus as an MPRIS player, so that desktop controls can show
 * and steer it. start() exports one virtual object and takes a bus name; from then on messages
 * arrive through BusObject at handle(), which checks the caller's user, and call() answers them
 * from properties() or runs a registered handler. In the other direction setNowPlaying(),
 * setCommandEnabled() and volumeChanged() schedule announce(), which compares fresh properties
 * with those last announced and sends the differences. Artwork is written to a file on a worker
 * thread, and m_artTrack tells whether the result is still wanted when it arrives.
 */
#include "platform/MprisService.h"

#include "platform/FileNames.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/SessionBus.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrentRun>
#include <QFutureWatcher>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The standard D-Bus interface for reading and setting properties; it is also the one that
// PropertiesChanged is sent under.
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// MPRIS counts time in whole microseconds: 1.5 s becomes 1500000. NaN and infinity have no defined
// rounding and become 0.
qlonglong microseconds(double seconds)
{
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

QString statusText(NowPlayingState state)
{
    switch (state) {
    case NowPlayingState::playing: return QStringLiteral("Playing");
    case NowPlayingState::paused: return QStringLiteral("Paused");
    case NowPlayingState::stopped: return QStringLiteral("Stopped");
    }
    // Reached only by a value outside the enum; the cases above cover all the named ones.
    return QStringLiteral("Stopped");
}

QString artworkFolder()
{
    return Paths::cacheFolder() + QStringLiteral("/now-playing");
}

// Writes the picture as a PNG of the user's own; none when it could not be written.
std::optional<QString> writePicture(const QImage &image, const QString &trackID)
{
    // The picture is encoded in memory first, so one that cannot be encoded leaves the disk
    // untouched. This runs on a worker thread and works from its arguments alone.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || !Paths::ensurePrivateFolder(artworkFolder()))
        return std::nullopt;
    const QString path = artworkFolder() + QLatin1Char('/') + trackID + QStringLiteral(".png");
    ::unlink(FileNames::toKernel(path).constData());
    // The flags have no O_TRUNC: it is the unlink just before that keeps the tail of a longer old
    // picture out of a shorter new one. A client that still has the old file open goes on reading
    // the old bytes.
    OwnFileOpen file = openOwnFile(path, O_WRONLY | O_CREAT, 0600);
    if (!file.isOpen())
        return std::nullopt;
    qint64 written = 0;
    // One write may take only part of the data, so the loop goes on from the count written so far.
    while (written < png.size()) {
        const ssize_t n = ::write(file.fd.get(), png.constData() + written, size_t(png.size() - written));
        // A call interrupted by a signal is simply repeated; any other error, or no progress at
        // all, ends without a path.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        written += n;
    }
    return path;
}

} // namespace

// Every message for the object path comes here; Qt answers Introspect with introspect().
class MprisService::BusObject final : public QDBusVirtualObject
{
public:
    explicit BusObject(MprisService &service) : m_service(service) {}
    QString introspect(const QString &path) const override
    {
        Q_UNUSED(path);
        return m_service.introspection();
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // True tells Qt that the message has been answered; on false Qt deals with it itself.
        return m_service.handle(message, connection);
    }

private:
    // The service owns this object through m_object, so the reference stays valid as long as the
    // object exists.
    MprisService &m_service;
};

// Does not touch the bus. State, targets and enabled commands may be set before start(); they are
// kept, and start() takes them into its first snapshot.
MprisService::MprisService(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

MprisService::~MprisService()
{
    // Only a successful start() leaves something to undo on the bus. The object is unregistered
    // here, while m_object still exists, because the connection refers to it by plain pointer.
    if (m_serving) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        m_bus.unregisterService(m_busName);
    }
    removeArtworkFile();
}

bool MprisService::start()
{
    // Asked before sessionBus(), so no connection is tried when none is advertised. The caller
    // gets false and m_note holds the reason.
    if (!sessionBusAdvertised()) {
        m_note = QStringLiteral("No session bus (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus): the music "
                                "player plays without MPRIS.");
        return false;
    }
    return start(QDBusConnection::sessionBus());
}

bool MprisService::start(const QDBusConnection &connection)
{
    // A repeated call keeps the first connection and name, even when it is given another
    // connection.
    if (m_serving)
        return true;
    if (!connection.isConnected()) {
        m_note = QStringLiteral("No session bus (%1): the music player plays without MPRIS.").arg(connection.lastError().message());
        return false;
    }
    m_bus = connection;
    m_object = std::make_unique<BusObject>(*this);
    // The object goes up before the name is taken, so a client that sees the name appear already
    // finds the object behind it.
    if (!m_bus.registerVirtualObject(QString::fromLatin1(objectPath), m_object.get())) {
        m_note = QStringLiteral("Cannot export %1 on the session bus.").arg(QString::fromLatin1(objectPath));
        m_object.reset();
        return false;
    }
    // Another player of ours already holds the plain name: MPRIS's instance suffix.
    QString name = QString::fromLatin1(serviceName);
    // If the name is taken, a process with id 4711 tries the same name with ".instance4711" added.
    if (!m_bus.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!m_bus.registerService(name)) {
            // Neither name could be had: the export is undone in reverse order, first off the bus
            // and then deleted, so a later start() begins afresh.
            m_bus.unregisterObject(QString::fromLatin1(objectPath));
            m_object.reset();
            m_note = QStringLiteral("Cannot take %1 on the session bus.").arg(QString::fromLatin1(serviceName));
            return false;
        }
    }
    m_busName = name;
    m_serving = true;
    m_note = QStringLiteral("Serving %1 on the session bus.").arg(name);
    // What a client reads first is what is sent as changed afterwards.
    m_announced.insert(QString::fromLatin1(rootInterface), properties(QString::fromLatin1(rootInterface)));
    // Position is part of this first snapshot too, but announce() drops it from the new values it
    // loops over, so it is never compared.
    m_announced.insert(QString::fromLatin1(playerInterface), properties(QString::fromLatin1(playerInterface)));
    return true;
}

// --- What the player publishes -------------------------------------------------------------

double MprisService::position() const
{
    if (!m_info)
        return 0;
    // While playing, the position is worked out from the last published one: 30 s at rate 1, asked
    // 2500 ms later, gives 32.5 s. Paused or stopped, it stays where it was published.
    double seconds = m_info->elapsed;
    if (m_state == NowPlayingState::playing && m_info->rate > 0 && m_publishedAt.isValid())
        seconds += m_info->rate * double(m_publishedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    if (m_info->duration)
        seconds = std::min(seconds, *m_info->duration);
    // The time passed comes from the wall clock, which can be set back; the lower bound keeps the
    // result from going negative.
    return std::max(seconds, 0.0);
}

void MprisService::setNowPlaying(const std::optional<NowPlayingInfo> &info, NowPlayingState state)
{
    // A position that is not where the last one would have run to is a jump: say so.
    const bool sameTrack = info && m_info && info->trackID == m_info->trackID;
    // Must be computed before the three assignments below, because position() reads the very
    // fields they replace.
    const double expected = position();
    m_info = info;
    // Without a track the state is stopped, whatever the caller passed.
    m_state = info ? state : NowPlayingState::stopped;
    m_publishedAt = QDateTime::currentDateTimeUtc();
    // Up to one second of drift passes silently. With 32.5 s expected, 32.9 is normal play, while
    // 60 sends Seeked with 60000000; a jump backwards counts just the same.
    if (sameTrack && std::abs(info->elapsed - expected) > 1.0 && m_serving) {
        QDBusMessage seeked = QDBusMessage::createSignal(QString::fromLatin1(objectPath), QString::fromLatin1(playerInterface),
                                                         QStringLiteral("Seeked"));
        seeked << microseconds(info->elapsed);
        m_bus.send(seeked);
    }
    // The picture is written once per track id, so repeated updates of the same track cost no disk
    // work. Losing the track or its picture removes the file and also calls off a write still
    // under way.
    if (!info || info->artwork.isNull()) {
        if (!m_artTrack.isEmpty())
            removeArtworkFile();
    } else if (info->trackID != m_artTrack) {
        writeArtwork();
    }
    scheduleAnnounce();
}

int MprisService::addTarget(RemoteCommand command, Handler handler)
{
    // Ids count upwards and are not reused, so an old id cannot remove a newer target.
    m_targets.append({++m_lastTarget, command, std::move(handler)});
    return m_lastTarget;
}

void MprisService::removeTarget(RemoteCommand command, int target)
{
    // Both the id and the command must match; otherwise nothing is removed.
    m_targets.removeIf([command, target](const Target &t) { return t.id == target && t.command == command; });
}

void MprisService::setCommandEnabled(RemoteCommand command, bool enabled)
{
    // A command that was never set counts as disabled, so disabling it first changes nothing and
    // announces nothing. The flag feeds the Can... properties; run() does not look at it.
    if (m_enabled.value(int(command), false) == enabled)
        return;
    m_enabled.insert(int(command), enabled);
    scheduleAnnounce();
}

void MprisService::volumeChanged()
{
    // The volume is not stored here: announce() asks the volume hook again and sends the value if
    // it differs from the last one.
    scheduleAnnounce();
}

void MprisService::writeArtwork()
{
    // Has to come before m_artTrack is set, since it clears that field along with the old file.
    // The caller makes sure that m_info holds a track.
    removeArtworkFile();
    const QString trackID = m_info->trackID;
    m_artTrack = trackID;
    const QImage image = m_info->artwork;
    QPointer<MprisService> self(this);
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Runs on this object's thread once the worker is done, so it may touch the members; the
    // worker itself may not.
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, trackID] {
        watcher->deleteLater();
        const std::optional<QString> path = watcher->result();
        if (!self || self->m_artTrack != trackID) {
            // The track moved on while the picture was written.
            if (path)
                ::unlink(FileNames::toKernel(*path).constData());
            return;
        }
        // When writing failed, m_artTrack stays set, so later updates of the same track do not try
        // again.
        if (!path)
            return;
        // From here on metadata() includes the picture's address. Clients therefore hear of a new
        // track first without a picture and then, through a second announcement, with it.
        self->m_artPath = *path;
        self->scheduleAnnounce();
        Q_EMIT self->artworkWritten();
    });
    // The id and the picture are captured by value, so the worker does not depend on m_info, which
    // may change meanwhile.
    watcher->setFuture(QtConcurrent::run([image, trackID] { return writePicture(image, trackID); }));
}

void MprisService::removeArtworkFile()
{
    if (!m_artPath.isEmpty())
        ::unlink(FileNames::toKernel(m_artPath).constData());
    // Clearing m_artTrack as well makes a write still running count as outdated: its finished
    // handler then deletes what it wrote.
    m_artPath.clear();
    m_artTrack.clear();
}

// --- Properties ----------------------------------------------------------------------------

QString MprisService::trackPath(const QString &trackID)
{
    // A D-Bus path element allows only ASCII letters, digits and underscore, so other characters
    // are dropped: "3F2A-77" becomes "/org/velto/track/t3F2A77". The leading "t" keeps the element
    // from being empty. SetPosition compares against this same form, so both must go through here.
    QString clean;
    for (QChar c : trackID) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            clean.append(c);
    }
    return QStringLiteral("/org/velto/track/t") + clean;
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    if (!m_info)
        return map;
    // Wrapped as an object path so that it travels with that D-Bus type rather than as a string.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath(m_info->trackID))));
    // An unknown duration is left out instead of being sent as 0.
    if (m_info->duration)
        map.insert(QStringLiteral("mpris:length"), microseconds(*m_info->duration));
    map.insert(QStringLiteral("xesam:title"), m_info->title);
    // This field is a list by definition, even for a single artist.
    map.insert(QStringLiteral("xesam:artist"), QStringList{m_info->artist});
    map.insert(QStringLiteral("xesam:album"), m_info->album);
    if (!m_info->path.isEmpty())
        map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(m_info->path).toString(QUrl::FullyEncoded));
    // Offered only once the file has been written, and only for the track it was written for.
    if (!m_artPath.isEmpty() && m_artTrack == m_info->trackID)
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_artPath).toString(QUrl::FullyEncoded));
    return map;
}

QVariantMap MprisService::properties(const QString &interface) const
{
    // The one source for Get, GetAll and announce(), so a value that is read and one that is
    // announced cannot differ in form. An unknown interface gives an empty map.
    QVariantMap map;
    if (interface == QLatin1String(rootInterface)) {
        // Whether the application supplied the hook decides what is offered.
        map.insert(QStringLiteral("CanQuit"), bool(m_hooks.quit));
        map.insert(QStringLiteral("CanRaise"), bool(m_hooks.raise));
        map.insert(QStringLiteral("HasTrackList"), false);
        map.insert(QStringLiteral("Identity"), QStringLiteral("Velto"));
        map.insert(QStringLiteral("DesktopEntry"), QStringLiteral("velto"));
        map.insert(QStringLiteral("SupportedUriSchemes"), QStringList());
        map.insert(QStringLiteral("SupportedMimeTypes"), QStringList());
    } else if (interface == QLatin1String(playerInterface)) {
        const auto enabled = [this](RemoteCommand command) { return m_enabled.value(int(command), false); };
        map.insert(QStringLiteral("PlaybackStatus"), statusText(m_state));
        // All three rates are fixed at 1.0, which tells clients that the speed cannot be changed.
        map.insert(QStringLiteral("Rate"), 1.0);
        map.insert(QStringLiteral("MinimumRate"), 1.0);
        map.insert(QStringLiteral("MaximumRate"), 1.0);
        map.insert(QStringLiteral("Metadata"), metadata());
        // Without a volume hook full volume is reported.
        map.insert(QStringLiteral("Volume"), m_hooks.volume ? m_hooks.volume() : 1.0);
        map.insert(QStringLiteral("Position"), microseconds(position()));
        map.insert(QStringLiteral("CanGoNext"), enabled(RemoteCommand::nextTrack));
        map.insert(QStringLiteral("CanGoPrevious"), enabled(RemoteCommand::previousTrack));
        map.insert(QStringLiteral("CanPlay"), enabled(RemoteCommand::play));
        map.insert(QStringLiteral("CanPause"), enabled(RemoteCommand::pause));
        map.insert(QStringLiteral("CanSeek"), enabled(RemoteCommand::changePlaybackPosition));
        map.insert(QStringLiteral("CanControl"), true);
    }
    return map;
}

void MprisService::scheduleAnnounce()
{
    // Several changes in one turn of the event loop, such as a new track and three commands
    // switched on, end in a single announcement. Before start() succeeds nothing is scheduled.
    if (!m_serving || m_announceScheduled)
        return;
    m_announceScheduled = true;
    // The timer is bound to this object, so nothing fires after its destruction.
    QTimer::singleShot(0, this, &MprisService::announce);
}

void MprisService::announce()
{
    // Cleared before the properties are read, so a change made during the announcement can
    // schedule the next one.
    m_announceScheduled = false;
    if (!m_serving)
        return;
    for (const char *name : {rootInterface, playerInterface}) {
        const QString interface = QString::fromLatin1(name);
        QVariantMap now = properties(interface);
        // Position is read, never announced (MPRIS: Seeked tells of jumps).
        now.remove(QStringLiteral("Position"));
        // Only differing values go out: if the volume went from 1.0 to 0.5 and nothing else
        // changed, the signal carries Volume alone, and the other interface sends no signal.
        const QVariantMap before = m_announced.value(interface);
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!before.contains(it.key()) || before.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        }
        m_announced.insert(interface, now);
        if (changed.isEmpty())
            continue;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath), propertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        // The last argument names properties whose value clients must fetch themselves; it is
        // empty because the new values are sent along.
        signal << interface << changed << QStringList();
        m_bus.send(signal);
    }
}

// --- Calls ---------------------------------------------------------------------------------

bool MprisService::callerIsSameUser(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString sender = message.service();
    // The lookup below is a round trip to the bus, so the answer for a known sender is taken from
    // the cache.
    const auto known = m_senderAllowed.constFind(sender);
    if (known != m_senderAllowed.constEnd())
        return *known;
    const QDBusReply<uint> uid = connection.interface()->serviceUid(sender);
    // A lookup that fails counts as a refusal.
    const bool allowed = uid.isValid() && uid.value() == ::geteuid();
    // Unique names are never reused on a bus, so the answer holds for the connection's life.
    if (sender.startsWith(QLatin1Char(':')))
        m_senderAllowed.insert(sender, allowed);
    return allowed;
}

bool MprisService::handle(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Only method calls are answered; other kinds of message go back to Qt.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    // D-Bus lets a caller leave the interface out. Such a call is accepted, and call() then
    // matches it by method name alone.
    const bool ours = interface == propertiesInterface || interface == QLatin1String(rootInterface)
        || interface == QLatin1String(playerInterface) || interface.isEmpty();
    if (!ours)
        return false;
    if (!callerIsSameUser(message, connection)) {
        // The refusal is itself an answer, hence true: with false Qt would treat the message as
        // unhandled.
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("Velto takes requests only from its own user.")));
        return true;
    }
    call(message, connection);
    return true;
}

bool MprisService::run(RemoteCommand command, double position)
{
    // Searched from the end, so the target added last wins and just one handler runs. Without a
    // target for the command the result is false.
    for (auto it = m_targets.crbegin(); it != m_targets.crend(); ++it) {
        if (it->command == command)
            return it->handler(position) == RemoteCommandStatus::success;
    }
    return false;
}

void MprisService::call(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    // Missing arguments are harmless below: value() gives an invalid QVariant, which converts to
    // an empty string or fails the number checks.
    const QList<QVariant> args = message.arguments();
    // Each way through this method must end in exactly one reply or one error; branches that
    // return early have already sent theirs.
    const auto reply = [&](const QList<QVariant> &values = {}) {
        QDBusMessage answer = message.createReply(values);
        connection.send(answer);
    };
    const auto fail = [&](QDBusError::ErrorType type, const QString &text) {
        connection.send(message.createErrorReply(type, text));
    };

    if (message.interface() == propertiesInterface) {
        const QString interface = args.value(0).toString();
        if (interface != QLatin1String(rootInterface) && interface != QLatin1String(playerInterface)) {
            fail(QDBusError::UnknownInterface, QStringLiteral("No such interface: %1").arg(interface));
            return;
        }
        // Built anew for each request, so a client that asks for Position gets the value of this
        // moment.
        const QVariantMap all = properties(interface);
        if (member == QLatin1String("GetAll")) {
            reply({all});
        } else if (member == QLatin1String("Get")) {
            const QString name = args.value(1).toString();
            if (!all.contains(name)) {
                fail(QDBusError::UnknownProperty, QStringLiteral("No such property: %1").arg(name));
                return;
            }
            // Get is declared to return a variant, so the value needs this extra wrapping;
            // GetAll's map does not.
            reply({QVariant::fromValue(QDBusVariant(all.value(name)))});
        } else if (member == QLatin1String("Set")) {
            const QString name = args.value(1).toString();
            const QVariant value = args.value(2).value<QDBusVariant>().variant();
            // Without a setVolume hook this falls through to the error that the property cannot be
            // set.
            if (interface == QLatin1String(playerInterface) && name == QLatin1String("Volume") && m_hooks.setVolume) {
                bool ok = false;
                const double volume = value.toDouble(&ok);
                // Tested before the clamp, which would let NaN through.
                if (!ok || !std::isfinite(volume)) {
                    fail(QDBusError::InvalidArgs, QStringLiteral("Volume takes a number."));
                    return;
                }
                // Out-of-range values are brought to the nearest end: 1.7 becomes 1.0 and -0.2
                // becomes 0.
                m_hooks.setVolume(std::clamp(volume, 0.0, 1.0));
                scheduleAnnounce();
                reply();
            } else if (interface == QLatin1String(playerInterface) && name == QLatin1String("Rate")) {
                reply(); // one speed only
            } else {
                fail(QDBusError::PropertyReadOnly, QStringLiteral("%1 cannot be set.").arg(name));
            }
        } else {
            fail(QDBusError::UnknownMethod, QStringLiteral("No such method: %1").arg(member));
        }
        return;
    }

    // From here on the method name alone decides; which of the two player interfaces was named
    // makes no difference.
    if (member == QLatin1String("Raise")) {
        if (m_hooks.raise)
            m_hooks.raise();
    } else if (member == QLatin1String("Quit")) {
        // The reply goes first, and the hook runs from the event loop afterwards, so the caller
        // gets its answer before the application starts to close. The hook is copied into the
        // timer's function.
        reply();
        if (m_hooks.quit)
            QTimer::singleShot(0, this, [quit = m_hooks.quit] { quit(); });
        return;
    } else if (member == QLatin1String("Play")) {
        // The result of run() is not passed on. These methods return nothing in MPRIS, so the
        // client gets an empty reply even when no handler took the command.
        run(RemoteCommand::play);
    } else if (member == QLatin1String("Pause")) {
        run(RemoteCommand::pause);
    } else if (member == QLatin1String("PlayPause")) {
        run(RemoteCommand::togglePlayPause);
    } else if (member == QLatin1String("Next")) {
        run(RemoteCommand::nextTrack);
    } else if (member == QLatin1String("Previous")) {
        run(RemoteCommand::previousTrack);
    } else if (member == QLatin1String("Stop")) {
        // The player has no stopped state with a track: pause at the start.
        if (m_state == NowPlayingState::playing)
            run(RemoteCommand::pause);
        // Also done when already paused, so Stop goes back to the start either way.
        run(RemoteCommand::changePlaybackPosition, 0);
    } else if (member == QLatin1String("Seek")) {
        bool ok = false;
        const qlonglong offset = args.value(0).toLongLong(&ok);
        if (!ok) {
            fail(QDBusError::InvalidArgs, QStringLiteral("Seek takes an offset in microseconds."));
            return;
        }
        // The offset is relative and may be negative: at 10 s, -15000000 gives 0 rather than -5.
        // At 170 s of a 180 s track, 20000000 gives 190 and so the next track, while exactly 180
        // is still a seek.
        const double target = std::max(0.0, position() + double(offset) / 1e6);
        // Past the end is the next track, as MPRIS says.
        if (m_info && m_info->duration && target > *m_info->duration)
            run(RemoteCommand::nextTrack);
        else
            run(RemoteCommand::changePlaybackPosition, target);
    } else if (member == QLatin1String("SetPosition")) {
        // The client names the track it means, so a request that arrives after a track change does
        // not move the new one.
        const QString track = args.value(0).value<QDBusObjectPath>().path();
        bool ok = false;
        // A failed conversion gives 0, which would pass as a position; `ok` is therefore tested as
        // well. An ignored request still gets the normal empty reply.
        const double target = double(args.value(1).toLongLong(&ok)) / 1e6;
        // A position for another track, or outside this one, is ignored.
        if (ok && m_info && track == trackPath(m_info->trackID) && target >= 0
            && (!m_info->duration || target <= *m_info->duration))
            run(RemoteCommand::changePlaybackPosition, target);
    } else if (member == QLatin1String("OpenUri")) {
        // The method is part of the player interface and so is declared, but it is answered with
        // an error, in line with the empty list of supported schemes.
        fail(QDBusError::NotSupported, QStringLiteral("Velto opens files from its own windows."));
        return;
    } else {
        fail(QDBusError::UnknownMethod, QStringLiteral("No such method: %1").arg(member));
        return;
    }
    // The common reply for methods that neither failed nor answered earlier.
    reply();
}

QString MprisService::introspection() const
{
    // Holds just the interface descriptions, with no node element around them. It is kept in step
    // by hand: names and types must match what properties() returns and call() accepts. Type "x"
    // is the 64-bit integer that microseconds() yields, and the two properties marked readwrite
    // are those that Set handles.
    return QStringLiteral(R"(
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)");
}
