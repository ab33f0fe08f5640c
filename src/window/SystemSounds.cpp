/*
 * Plays a named sound by looking up its theme file and handing it to a single media player. Each
 * request passes two checks, a file and an output device, before the player is touched.
 */
#include "window/SystemSounds.h"

#include "core/DebugTrace.h"
#include "platform/MediaBackend.h"
#include "platform/SoundTheme.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

SystemSounds::SystemSounds(QObject *parent)
    : QObject(parent)
{
}

SystemSounds::~SystemSounds() = default;

SystemSounds &SystemSounds::shared()
{
    // The application object owns the instance; the QPointer turns null if that instance is
    // deleted, so a stale pointer is not returned.
    static QPointer<SystemSounds> sounds;
    if (!sounds)
        sounds = new SystemSounds(QCoreApplication::instance());
    return *sounds;
}

void SystemSounds::play(const QString &sound)
{
    const std::optional<QString> file = SoundTheme::file(sound);
    if (!file) {
        debugTrace(QStringLiteral("sound %1: no theme file, silent").arg(sound));
        return;
    }
    // A player without a device to play on would fail inside Qt's audio thread.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        debugTrace(QStringLiteral("sound %1: %2, no audio output, silent").arg(sound, *file));
        return;
    }
    // Made at the first sound that can be heard, with the backend chosen before the first player
    // exists.
    if (!m_player) {
        MediaBackend::choose();
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    debugTrace(QStringLiteral("sound %1: %2").arg(sound, *file));
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(*file));
    m_player->play();
}
