#!/usr/bin/env bash
# The sidebar on a real X server: clicking a favourite, the startup disk, the Trash row and a
# smart folder shows that place in the window (its title says so), and the highlighted row
# follows the pane. Screenshots of the sidebar.
# Usage: sidebar.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/Documents" "$E2E_HOME/Music"
printf 'report\n' >"$E2E_HOME/Documents/report.txt"
printf 'song\n' >"$E2E_HOME/Music/song.txt"

start_velto -VeltoFolder "$E2E_HOME/Music"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Music — ~/Music" ]'
wait_idle # the volumes are read off the main thread

# The sidebar starts under the toolbar, 49 px from the window's top; section headers are
# 28 px high and rows 22 px. Top down: Favorites | home Documents Music Trash | Smart |
# Recents "Large Files" Screenshots "PDFs This Month" | Locations | Computer | Tags | Red …
# row_y HEADERS ROWS: the middle of the row after that many headers and rows.
row_y() { echo $((49 + $1 * 28 + $2 * 22 + 11)); }
x=60

shot sidebar-start >/dev/null

click "$win" "$x" "$(row_y 1 1)"
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
pass "a click on Documents shows ~/Documents"

click "$win" "$x" "$(row_y 3 8)"
wait_for '[[ "$(window_title "$win")" == *" — /" ]]'
pass "a click on the startup disk shows / ($(window_title "$win"))"

click "$win" "$x" "$(row_y 1 3)"
wait_for '[ "$(window_title "$win")" = "Trash" ]'
pass "a click on Trash shows the freedesktop Trash"

click "$win" "$x" "$(row_y 2 6)"
wait_for '[ "$(window_title "$win")" = "Screenshots" ]'
shot sidebar-smart >/dev/null
pass "a click on Screenshots shows its result list"

key "$win" alt+Left
wait_for '[ "$(window_title "$win")" = "Trash" ]'
wait_idle
back=$(shot sidebar-back)
# The highlight follows the pane: the Trash row is drawn selected, Screenshots no longer.
pixel() { convert "$back" -format "%[fx:int(255*p{$1,$2}.b - 255*p{$1,$2}.r)]" info:; }
[ "$(pixel 150 "$(row_y 1 3)")" -gt 80 ] || fail "the Trash row is not highlighted after going back"
[ "$(pixel 150 "$(row_y 2 6)")" -lt 20 ] || fail "the Screenshots row stayed highlighted after going back"
pass "going back shows the Trash again, and its row is the highlighted one"

# Connect to Server (Ctrl+Alt+K) opens over the window with "smb://" to start from. Without
# a window manager the sheet gets no keyboard from xdotool, so this case only looks at it
# (the offscreen tests drive it); velto is stopped with the display.
key "$win" ctrl+alt+k
wait_for '[ -n "$(xdotool search --onlyvisible --pid "$VELTO_PID" --name "^Connect to Server$" 2>/dev/null)" ]'
wait_idle
shot sidebar-connect >/dev/null
pass "Connect to Server opened over the window"
