#pragma once

#include <QString>

// The developer trace: on only when the launch option or default "VeltoSnapshot" holds a
// string (read once per process). Each line goes to $XDG_CACHE_HOME/VeltoBuild/debug.log as
// "<seconds since the first line, three decimals> <message>[ [main]]". Velto never creates
// the VeltoBuild folder: making it is how a developer opts in to the file.

// True when the trace is on. Computed once, at the first call of any function here.
bool traceEnabled();

// Appends one line. Any thread; lines from several threads never interleave, and a
// failure to write is silent. Costs one flag check when the trace is off.
void debugTrace(const QString &message);

// Starts the 0.05 s main-thread timer that traces "MAIN STALL %.2fs" whenever the main
// thread went unserved for more than 0.25 s, or, when the launch option or default
// "VeltoStallLimit" gives milliseconds, for longer than that beyond the timer's interval (an
// end-to-end test that allows no stall over 100 ms gives 100). Each line also says how much of
// the gap the main thread itself was running ("MAIN STALL 0.31s (busy 0.28s)").
// Call once, on the main thread, after the application object exists; does nothing when
// the trace is off.
void startStallWatchdog();
