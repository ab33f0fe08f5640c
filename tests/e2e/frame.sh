#!/usr/bin/env bash
# The window's frame comes back: a browser window resized to 900×560 and closed with Ctrl+Q
# opens at that size at the next start (the maximised state travels in the same record; a
# bare X server without a window manager cannot maximise, so only the size is checked).
# Usage: frame.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

window_size() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: //p'; }

start_velto
win=$(wait_window)
wait_idle
xdotool windowsize --sync "$win" 900 560
wait_for '[ "$(window_size "$win")" = "900x560" ]'
quit_velto "$win"
grep -q "^browserWindowFrame=" "$E2E_CONF" || fail "no frame was stored"

start_velto
win=$(wait_window)
wait_idle
[ "$(window_size "$win")" = "900x560" ] || fail "the window came back at $(window_size "$win")"
shot frame-restored >/dev/null
pass "the window came back at 900x560"
quit_velto "$win"
