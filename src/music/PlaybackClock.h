#pragma once

#include <QObject>

// The position of the current track, apart from the player so that its updates (twice a
// second while playing) reach only the views that read it, such as the scrubber. Each setter
// stores the value and notifies only when it differs from the old one. Main thread.
class PlaybackClock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)

public:
    using QObject::QObject;

    // Seconds into the current track.
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    // Length of the current track in seconds; 0 until the file reports one.
    double duration() const { return m_duration; }
    void setDuration(double seconds);

Q_SIGNALS:
    void currentTimeChanged();
    void durationChanged();

private:
    double m_currentTime = 0;
    double m_duration = 0;
};
