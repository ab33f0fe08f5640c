#pragma once

// A Now Playing center that keeps what was published and lets the test fire the handlers,
// as the desktop's media keys would.

#include "platform/NowPlaying.h"

#include <QHash>
#include <QList>

class RecordingCenter final : public NowPlayingCenter
{
public:
    std::optional<NowPlayingInfo> info;
    NowPlayingState state = NowPlayingState::stopped;
    int publications = 0;
    QHash<int, bool> enabled; // by RemoteCommand

    struct Target
    {
        int id;
        RemoteCommand command;
        Handler handler;
    };
    QList<Target> targets;

    void setNowPlaying(const std::optional<NowPlayingInfo> &i, NowPlayingState s) override
    {
        info = i;
        state = s;
        ++publications;
    }
    int addTarget(RemoteCommand command, Handler handler) override
    {
        targets.append({++m_last, command, std::move(handler)});
        return m_last;
    }
    void removeTarget(RemoteCommand command, int target) override
    {
        targets.removeIf([&](const Target &t) { return t.id == target && t.command == command; });
    }
    void setCommandEnabled(RemoteCommand command, bool on) override { enabled.insert(int(command), on); }

    bool isEnabled(RemoteCommand command) const { return enabled.value(int(command), false); }
    // The handler the desktop would call; none when nothing is attached to the command.
    Handler handler(RemoteCommand command) const
    {
        for (const Target &t : targets) {
            if (t.command == command)
                return t.handler;
        }
        return {};
    }

private:
    int m_last = 0;
};
