#!/usr/bin/env bash
# Batch rename on a real X server: six photos are selected, Ctrl+Shift+R opens the sheet
# "Rename 6 Items", typing into Find and Replace updates the preview (a screenshot to look
# at), Return renames all six as one change, and one Ctrl+Z in the window brings every old
# name back.
# Usage: rename.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Photos"
mkdir -p "$dir"
for i in 1 2 3 4 5 6; do printf 'photo %s\n' "$i" >"$dir/IMG_000$i.jpg"; done

names() { (cd "$dir" && ls -1 | tr '\n' ' '); }

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Photos — ~/Photos" ]'
wait_state 'items=6 location=Photos'

# A click below the rows gives the list the keyboard; Ctrl+A selects the six photos.
click "$win" 500 620
key "$win" ctrl+a
wait_state '^selection=(IMG_000[1-5].jpg/){5}IMG_0006.jpg$'
key "$win" ctrl+shift+r
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
[ "$(window_title "$sheet")" = "Rename 6 Items" ] || fail "Ctrl+Shift+R showed \"$(window_title "$sheet")\""
type_text "$sheet" "IMG_"
key "$sheet" Tab
type_text "$sheet" "Trip "
wait_state 'text="Trip "'
wait_idle
shot rename-sheet >/dev/null
pass "the sheet shows the six photos with their new names"

key "$sheet" Return
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
wait_for '[ -e "$dir/Trip 0006.jpg" ]'
[ "$(names)" = "Trip 0001.jpg Trip 0002.jpg Trip 0003.jpg Trip 0004.jpg Trip 0005.jpg Trip 0006.jpg " ] \
    || fail "after the rename the folder holds: $(names)"
grep -q "photo 6" "$dir/Trip 0006.jpg" || fail "Trip 0006.jpg lost its contents"
wait_state '^names=(Trip 000[1-5].jpg/){5}Trip 0006.jpg$'
wait_idle
shot rename-done >/dev/null
pass "Return renamed the six photos"

key "$win" ctrl+z
wait_for '[ -e "$dir/IMG_0006.jpg" ]'
wait_for '[ "$(names)" = "IMG_0001.jpg IMG_0002.jpg IMG_0003.jpg IMG_0004.jpg IMG_0005.jpg IMG_0006.jpg " ]'
pass "one Ctrl+Z brought every old name back"
quit_velto "$win"
