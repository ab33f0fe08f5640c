#!/usr/bin/env bash
# The column browser on a real X server: Down selects the first folder and opens its
# column, Right goes into it and the preview column shows the selected picture; Ctrl+X,
# Left and Ctrl+V move the picture into the focused column's folder on disk; a text file's
# preview shows its first lines. Screenshots of the columns with a picture and a text preview.
# Usage: columns.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Work"
mkdir -p "$dir/albums/2024" "$dir/drafts"
convert -size 480x320 gradient:skyblue-navy -fill white -draw "circle 240,160 240,230" "$dir/albums/beach.png"
printf 'Dear team,\n\nThe quarterly report is attached.\nNumbers are up 12%%.\n\nRegards\n' >"$dir/albums/letter.txt"
printf 'x\n' >"$dir/readme.txt"

start_velto -VeltoFolder "$dir" -viewMode columns
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
click "$win" 300 600 # blank space of the first column: the browser takes the keyboard
key "$win" Down # albums, the first item, opens its column
wait_idle
key "$win" Right Down # into albums: 2024, then beach.png; its preview is read off the main thread
wait_idle
shot columns-picture >/dev/null
pass "columns with the picture's preview"

key "$win" ctrl+x
key "$win" Left Left # back to albums, then Work's own column keeps albums selected
key "$win" ctrl+v
wait_for '[ -f "$dir/beach.png" ] && [ ! -e "$dir/albums/beach.png" ]'
pass "Ctrl+X, Left, Ctrl+V moved beach.png into the focused column's folder"

# Up to albums whatever the paste selected, then into it: 2024, then letter.txt.
key "$win" Up Up Up
wait_idle
key "$win" Right Down
wait_idle
shot columns-text-preview >/dev/null
quit_velto "$win"
pass "a text file's preview"
