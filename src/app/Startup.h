#pragma once

#include <QStringList>

class Settings;

// True when one argument is exactly "--selftest" or "--selftest=BATCH" (a longer argument
// that merely starts with it does not count).
bool isSelfTestMode(const QStringList &arguments);
// The batch of the self test those arguments ask for: empty for "--selftest" (all of it),
// BATCH for "--selftest=BATCH". Meaningful only when isSelfTestMode.
QString selfTestBatch(const QStringList &arguments);

// The steps before the first window, in this order: the launch options ("-Key value" pairs)
// take effect for the run; the earlier product's settings are copied once; SIGPIPE is ignored
// for the whole process; the stall watchdog starts (with the debug trace on); the launch
// options are read into VeltoApp, "VeltoFolder" joining the pending folders so the first
// browser tab shows it; the assistant's agents are installed for every pane made from then
// on. Called once on the main thread after the application object exists.
void applyLaunchDefaults(const QStringList &arguments);
void applyLaunchDefaults(const QStringList &arguments, Settings &settings, const QString &quarnFile);

// The windowed start. When another Velto of this user runs, the paths on the command line
// go to it and the process ends with 0. Otherwise this one takes later hand-overs (the
// local socket, and org.freedesktop.FileManager1 when a session bus is there; the trace
// says which), puts the music player into the panes, menus and windows (MusicComposition),
// installs the window's hand-offs, opens the paths on the command line (else the saved
// windows, else one on the home folder), starts "VeltoPlay"'s folder muted, schedules the
// snapshot harness when "VeltoSnapshot" is set, asks once about the default file manager, then runs the event loop until the last window closes or Quit. Returns the exit
// status.
int runWindows(const QStringList &arguments);
