#pragma once

// Whether the user's session bus is there to be used: DBUS_SESSION_BUS_ADDRESS is set, or
// the user bus socket $XDG_RUNTIME_DIR/bus exists. Without either, libdbus (in Velto and in
// the tools it runs) would start a bus of its own for the X display ("autolaunch") that
// outlives Velto; callers then do without the bus. Any thread.
bool sessionBusAdvertised();
