#!/usr/bin/env bash
# The file list on a real X server: a 20-item folder in list mode; typing a name selects its
# row; Ctrl+X, Return into a folder and Ctrl+V move it there on disk; a second start shows
# the same folder as a tree. Screenshots of both modes.
# Usage: listview.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Projects"
mkdir -p "$dir/inbox" "$dir/photos.2024" "$dir/reports"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'beta\n' >"$dir/beta.txt"
for i in $(seq 1 12); do printf 'note %s\n' "$i" >"$dir/note-$(printf %02d "$i").md"; done
printf 'x\n' >"$dir/.hidden-file"
convert -size 64x48 xc:orange "$dir/sunset.png" 2>/dev/null || printf 'png' >"$dir/sunset.png"
convert -size 64x48 xc:teal "$dir/harbour.jpg" 2>/dev/null || printf 'jpg' >"$dir/harbour.jpg"
printf 'z\n' >"$dir/zeta.txt"
printf 'r\n' >"$dir/reports/q1.txt"
setfattr -n user.xdg.tags -v "Red,work,Blue" "$dir/alpha.txt" 2>/dev/null || true
setfattr -n user.xdg.tags -v "Green" "$dir/beta.txt" 2>/dev/null || true
count=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name '.*' | wc -l)
[ "$count" -eq 20 ] || fail "the fixture has $count items, not 20"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle # the thumbnails arrive before the picture
shot listview-list >/dev/null
pass "20 items in list mode"

# A click on the space below the rows gives the list the keyboard; typing selects a row by
# its name. Cut, go into a folder with Return, paste: the file moves.
click "$win" 500 620
type_text "$win" zeta
key "$win" ctrl+x
sleep 1 # UNAVOIDABLE: typing again after a pause starts a new search
type_text "$win" inbox
key "$win" Return
wait_for '[ "$(window_title "$win")" = "inbox — ~/Projects/inbox" ]'
key "$win" ctrl+v
wait_for '[ -f "$dir/inbox/zeta.txt" ] && [ ! -e "$dir/zeta.txt" ]'
pass "Ctrl+X, Return into inbox, Ctrl+V moved zeta.txt"
quit_velto "$win"

# The same folder as a tree, with the column arrangement the list stored.
start_velto -VeltoFolder "$dir" -viewMode tree
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle
shot listview-tree >/dev/null
pass "the folder as a tree"
quit_velto "$win"
