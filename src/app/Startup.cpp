#include "app/Startup.h"

#include "ai/Agent.h"
#include "core/DebugTrace.h"
#include "platform/Settings.h"

#include <csignal>

bool isSelfTestMode(const QStringList &arguments)
{
    return arguments.mid(1).contains(QStringLiteral("--selftest"));
}

void applyLaunchDefaults(const QStringList &arguments)
{
    Settings::shared().setLaunchOptions(arguments);
    // A peer that closes a pipe (ssh, a tool) must not end the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    startStallWatchdog();
    // Every pane made from now on talks to the assistant.
    Agent::install();
}
