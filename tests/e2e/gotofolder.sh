#!/usr/bin/env bash
# Go to Folder on a real X server, after a path that names nothing: Return still goes once the
# path is fixed, also after the Go button was clicked on the missing path and the person went
# back to the field. Screenshots: gotofolder-missing, gotofolder-fixed.
# Usage: gotofolder.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Projects" "$E2E_HOME/Music"

start_velto -VeltoFolder "$E2E_HOME/Projects"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle

open_sheet() {
    key "$win" ctrl+shift+g
    wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
    sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
    xdotool windowfocus --sync "$sheet"
    wait_idle
}
# A path that names nothing, then Return: the sheet stays with its message.
missing_path() {
    xkey --clearmodifiers ctrl+a
    xdotool type --delay 20 "~/no such folder"
    xkey Return
    wait_idle
    [ "$(velto_windows | wc -l)" -eq 2 ] || fail "the sheet closed on a path that names nothing"
}

# The Go button clicked with the mouse on the missing path, then a click back in the field.
open_sheet
missing_path
eval "$(xdotool getwindowgeometry --shell "$sheet")" # X Y WIDTH HEIGHT of the sheet
picture=$(shot gotofolder-missing)
# The Go button, found by its word on the screen.
convert "$picture" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -resize 300% "$E2E_BASE/sheet.png"
at=$(OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/sheet.png" - --psm 11 tsv 2>/dev/null |
    awk -F'\t' 'NR > 1 && $12 == "Go" { print int(($7 + $9 / 2) / 3), int(($8 + $10 / 2) / 3); exit }')
[ -n "$at" ] || fail "no Go button on the sheet"
set -- $at
click "$sheet" "$1" "$2"
wait_idle
[ "$(velto_windows | wc -l)" -eq 2 ] || fail "Go closed the sheet on a path that names nothing"
click "$sheet" 60 62 # the field, under the title
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "~/Music"
shot gotofolder-fixed >/dev/null
xkey Return
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]' 10
wait_for '[ "$(window_title "$win")" = "Music — ~/Music" ]'
pass "after Go was clicked and the path fixed in the field, Return went to $(window_title "$win")"

quit_velto "$win"
