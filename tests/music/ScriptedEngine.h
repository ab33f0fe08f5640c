#pragma once

// An audio engine the test drives: it reports what the test says, when the test says it.
// Seeks wait in a list until completeSeeks(), which reports each as finished, also one of an
// item replaced since (a late report the player must drop). Reports go out when the test
// calls for them, never from inside the player's own calls.

#include "music/AudioEngine.h"

#include <QList>
#include <QStringList>

#include <cmath>
#include <limits>

class ScriptedEngine final : public AudioEngine
{
public:
    // What the player asked for, in order: "item <path>", "play", "pause", "clear", "seek <s>".
    QStringList calls;
    std::optional<QString> silent;  // the reason nothing can be heard; none: sound plays
    bool muted = false;
    double volume = -1;

    quint64 setItem(const QString &path) override
    {
        m_item = ++m_last;
        m_path = path;
        m_status = ItemStatus::unknown;
        m_time = 0;
        m_duration = 0;
        m_control = TimeControl::paused;
        calls.append(QStringLiteral("item ") + path);
        return m_item;
    }
    void clearItem() override
    {
        m_item = 0;
        m_path.clear();
        calls.append(QStringLiteral("clear"));
    }
    quint64 currentItem() const override { return m_item; }
    ItemStatus itemStatus() const override { return m_status; }
    void play() override
    {
        calls.append(QStringLiteral("play"));
        if (m_item && !silent)
            m_control = TimeControl::playing;
    }
    void pause() override
    {
        calls.append(QStringLiteral("pause"));
        m_control = TimeControl::paused;
    }
    TimeControl timeControl() const override { return m_control; }
    double rate() const override { return m_control == TimeControl::playing ? 1.0 : 0.0; }
    void setVolume(double v) override { volume = v; }
    bool isMuted() const override { return muted; }
    void setMuted(bool m) override { muted = m; }
    double currentTime() const override
    {
        return m_item ? m_time : std::numeric_limits<double>::quiet_NaN();
    }
    double duration() const override { return m_item ? m_duration : std::numeric_limits<double>::quiet_NaN(); }
    void seek(double seconds, std::function<void(bool)> done) override
    {
        calls.append(QStringLiteral("seek %1").arg(seconds));
        m_seeks.append({seconds, std::move(done), m_item});
    }
    void setTicking(bool on) override { ticking = on; }
    std::optional<QString> unavailableReason() const override { return silent; }
    bool ticking = false;

    QString path() const { return m_path; }
    quint64 item() const { return m_item; }
    int pendingSeeks() const { return int(m_seeks.size()); }

    // --- The test's side ---
    void ready(double duration)
    {
        m_status = ItemStatus::readyToPlay;
        m_duration = duration;
        Q_EMIT itemStatusChanged(m_item);
    }
    void failToOpen()
    {
        m_status = ItemStatus::failed;
        Q_EMIT itemStatusChanged(m_item);
    }
    void failWhilePlaying() { Q_EMIT itemFailed(m_item); }
    void end()
    {
        m_time = m_duration;
        m_control = TimeControl::paused;
        Q_EMIT itemEnded(m_item);
    }
    void advanceTo(double seconds)
    {
        m_time = seconds;
        Q_EMIT tick();
    }
    // A report about an item that is no longer current.
    void endItem(quint64 item) { Q_EMIT itemEnded(item); }
    void statusOfItem(quint64 item) { Q_EMIT itemStatusChanged(item); }
    // Carries out the waiting seeks, in order, each reporting that it finished.
    void completeSeeks()
    {
        const QList<Seek> seeks = std::exchange(m_seeks, {});
        for (const Seek &seek : seeks) {
            if (seek.item == m_item && m_item)
                m_time = seek.seconds;
            seek.done(true);
        }
    }
    void setWaiting() { m_control = TimeControl::waitingToPlay; Q_EMIT timeControlChanged(); }

private:
    struct Seek
    {
        double seconds;
        std::function<void(bool)> done;
        quint64 item;
    };
    quint64 m_item = 0;
    quint64 m_last = 0;
    QString m_path;
    ItemStatus m_status = ItemStatus::unknown;
    TimeControl m_control = TimeControl::paused;
    double m_time = 0;
    double m_duration = 0;
    QList<Seek> m_seeks;
};
