#pragma once

#include <QStringList>

// True when one argument is exactly "--selftest" (a longer argument that merely starts
// with it does not count).
bool isSelfTestMode(const QStringList &arguments);

// The steps before the first window: launch options, SIGPIPE ignored for the whole
// process, the stall watchdog, the assistant's agents for every pane. Called once on the main thread after the application
// object exists.
void applyLaunchDefaults(const QStringList &arguments);
