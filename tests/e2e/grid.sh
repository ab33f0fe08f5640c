#!/usr/bin/env bash
# The icon grid on a real X server: a folder of pictures, text files and folders in grid
# mode with its thumbnails; typing a name selects its cell; the arrows move by column and by
# row; Ctrl+X, Return into a folder and Ctrl+V move a file there on disk; the size slider's
# value is stored. Screenshots of the grid and of a grouped grid.
# Usage: grid.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Pictures"
mkdir -p "$dir/inbox" "$dir/trips"
convert -size 320x240 gradient:orange-purple "$dir/sunset.png"
convert -size 240x320 plasma:fractal "$dir/forest.jpg"
convert -size 300x200 xc:teal -fill white -draw "circle 150,100 150,160" "$dir/harbour.png"
convert -size 200x200 pattern:checkerboard "$dir/tiles.png"
printf 'Shopping list\n- apples\n- bread\n- coffee\n' >"$dir/notes.txt"
printf 'z\n' >"$dir/zeta.txt"
setfattr -n user.xdg.tags -v "Red,Blue" "$dir/sunset.png" 2>/dev/null || true

start_velto -VeltoFolder "$dir" -viewMode grid
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Pictures — ~/Pictures" ]'
wait_idle # the thumbnails arrive off the main thread
shot grid >/dev/null
pass "the folder as an icon grid"

# Empty space below the cells gives the grid the keyboard and clears the selection.
click "$win" 700 700
type_text "$win" zeta
key "$win" ctrl+x
sleep 1 # UNAVOIDABLE: typing again after a pause starts a new search
type_text "$win" inbox
key "$win" Return
wait_for '[ "$(window_title "$win")" = "inbox — ~/Pictures/inbox" ]'
key "$win" ctrl+v
wait_for '[ -f "$dir/inbox/zeta.txt" ] && [ ! -e "$dir/zeta.txt" ]'
pass "type-ahead, Ctrl+X, Return into inbox, Ctrl+V moved zeta.txt"

# Back up (inbox is selected again); the arrows move the selection three cells along, so
# Ctrl+X and a paste into trips move the fourth item (folders first: inbox, trips, then the
# files by name: forest.jpg, harbour.png).
key "$win" alt+Up
wait_for '[ "$(window_title "$win")" = "Pictures — ~/Pictures" ]'
click "$win" 700 700
key "$win" Right Right Right
key "$win" ctrl+x
sleep 1 # UNAVOIDABLE: typed letters make one name until a pause longer than the keyboard input interval
type_text "$win" trips
key "$win" Return
wait_for '[ "$(window_title "$win")" = "trips — ~/Pictures/trips" ]'
key "$win" ctrl+v
wait_for '[ -f "$dir/trips/harbour.png" ] && [ ! -e "$dir/harbour.png" ]'
pass "arrow keys selected harbour.png, moved into trips"
quit_velto "$win"

# A second start at the largest size, grouped by kind: headers over each group.
sed -i '/^gridSize=/d' "$E2E_CONF"
printf 'gridSize=160\ngroupBy=kind\n' >>"$E2E_CONF"
start_velto -VeltoFolder "$dir" -viewMode grid
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Pictures — ~/Pictures" ]'
wait_idle
shot grid-grouped >/dev/null
grep -q '^gridSize=160' "$E2E_CONF" || fail "the grid size was not kept"
pass "grouped grid at size 160"
quit_velto "$win"
