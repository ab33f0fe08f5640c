#!/usr/bin/env bash
# What a window shows stays true on a real X server: a cut item dimmed in one tab is drawn
# plain again once another tab pasted it (and an undo brought it back), and after Find
# Duplicates moved the extra copies to the Trash the Info panel counts the files left.
# Usage: stalestate.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

work="$E2E_HOME/Work"
other="$E2E_HOME/Other"
photos="$E2E_HOME/Photos"
mkdir -p "$work" "$other" "$photos"
printf 'x\n' >"$work/x-report.txt"
printf 'y\n' >"$work/y-notes.txt"
head -c 3000 /dev/urandom >"$photos/original.jpg"
for i in $(seq 1 40); do cp "$photos/original.jpg" "$photos/copy-$(printf %02d "$i").jpg"; done
printf 'unique\n' >"$photos/unique.txt"

go_to() {
    go_to_folder "$win" "$1"
    wait_for "[ \"\$(window_title \"\$win\")\" = \"$(basename "$1") — ~/$(basename "$1")\" ]"
    wait_settled
}
# The list's rows, as a picture.
rows_grab() {
    import -display "$E2E_DISPLAY" -window root -crop "$ROWS_GEOMETRY" +repage "$1" 2>/dev/null
}

# A place below the rows, and the rows themselves, in a window of the default size at the
# screen's top left.
BLANK_X=500 BLANK_Y=400 ROWS_GEOMETRY=600x80+215+68
start_velto -VeltoFolder "$work" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
key "$win" ctrl+t
wait_for '[ "$(window_title "$win")" != "" ]'
go_to "$other"
key "$win" ctrl+shift+Tab
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
wait_settled
click "$win" "$BLANK_X" "$BLANK_Y"
type_text "$win" x-rep
wait_settled
rows_grab "$E2E_BASE/plain.png"
key "$win" ctrl+x
wait_settled
rows_grab "$E2E_BASE/cut.png"
[ "$(pixels_changed "$E2E_BASE/plain.png" "$E2E_BASE/cut.png")" -gt 50 ] || fail "the cut item was not dimmed"
shot stalestate-cut-dimmed >/dev/null

key "$win" ctrl+Tab
wait_for '[ "$(window_title "$win")" = "Other — ~/Other" ]'
key "$win" ctrl+v
wait_for '[ -f "$other/x-report.txt" ] && [ ! -e "$work/x-report.txt" ]'
key "$win" ctrl+z
wait_for '[ -f "$work/x-report.txt" ] && [ ! -e "$other/x-report.txt" ]'
key "$win" ctrl+shift+Tab
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
wait_settled
click "$win" "$BLANK_X" "$BLANK_Y"
type_text "$win" x-rep
wait_settled
rows_grab "$E2E_BASE/after.png"
shot stalestate-after-paste >/dev/null
changed=$(pixels_changed "$E2E_BASE/plain.png" "$E2E_BASE/after.png")
[ "$changed" -le "$E2E_STILL_PIXELS" ] || fail "x-report.txt is still drawn cut in the first tab ($changed pixels differ)"
pass "a paste in the other tab ended the cut's dimming in the first"
key "$win" ctrl+w
wait_settled

# Find Duplicates in Photos with the Info panel (shown from the start) describing the folder.
INFO=340x150+846+335
go_to "$photos"
wait_settled
words=$(screen_text "$(shot stalestate-info-before)" "$INFO")
grep -q '42 files' <<<"$words" || fail "the Info panel does not count 42 files: $(grep -i 'file' <<<"$words" | head -n 3)"
key "$win" ctrl+k
wait_settled
type_text "$win" "Find duplicates"
key "$win" Return
wait_for '[ "$(velto_windows | wc -l)" -ge 2 ]'
wait_settled
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$sheet")"
# "Mark All But Oldest" at the sheet's bottom left, then the default button takes Return.
xdotool mousemove $((X + 70)) $((Y + HEIGHT - 25)) click 1
wait_settled
key "$sheet" Return
wait_for '[ "$(ls "$photos" | wc -l)" -eq 2 ]' 30
key "$sheet" Escape
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
wait_settled
words=$(screen_text "$(shot stalestate-info-after)" "$INFO")
grep -q '2 files' <<<"$words" || fail "after 40 copies went to the Trash the Info panel reads: $(grep -i 'file' <<<"$words" | head -n 3)"
pass "after Find Duplicates trashed 40 copies the Info panel counts 2 files"
quit_velto "$win"
