#pragma once

#include <QObject>
#include <QPointer>

class QAudioOutput;
class QMediaPlayer;

// Plays Velto's sounds (SoundTheme) through QtMultimedia: one player, a new sound replaces
// the one playing. Without an audio output device, or without the theme's file, a sound is
// silence, never an error. Each request is written to the debug trace ("sound NAME: …").
// Main thread.
class SystemSounds : public QObject
{
    Q_OBJECT

public:
    explicit SystemSounds(QObject *parent = nullptr);
    ~SystemSounds() override;

    void play(const QString &sound);

    // The one the program uses.
    static SystemSounds &shared();

private:
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_output;
};
