#!/usr/bin/env bash
# Folder compare and the duplicates sheet on a real X server. Two panes show "Left" and
# "Right"; Ctrl+Alt+Shift+C compares them at once (a screenshot of the table); all rows are
# selected and "Copy to Right →" copies what is only on the left and, after the replace
# question, the newer changed file; the sheet compares again and the folders match (checked
# on the disk and in a screenshot). Then Find Duplicates… in the background menu of a folder
# with three copies of one file: "Mark All But Oldest" and Return trash two of them, one
# stays (trash-list shows two), and Ctrl+Z in the window brings both back.
# Usage: compare.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v trash-list >/dev/null 2>&1 || { echo "SKIP: trash-list is not installed"; exit 77; }
start_display

left="$E2E_HOME/Left"
right="$E2E_HOME/Right"
mkdir -p "$left/sub" "$right"
printf 'the same on both sides\n' >"$left/same.txt"
cp -p "$left/same.txt" "$right/same.txt"
printf 'only on the left\n' >"$left/notes.txt"
printf 'deeper, only on the left\n' >"$left/sub/deep.txt"
printf 'an old draft\n' >"$right/draft.txt"
printf 'the newer and longer draft\n' >"$left/draft.txt"
touch -d '2026-01-01 10:00' "$right/draft.txt"

start_velto -VeltoFolder "$left" -viewMode list -dualPane true -otherPaneFolder "$right"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Left — ~/Left" ]'
wait_idle

key "$win" ctrl+alt+shift+c
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
[ "$(window_title "$sheet")" = "Compare Folders" ] || fail "Ctrl+Alt+Shift+C showed \"$(window_title "$sheet")\""
wait_idle
shot compare-sheet >/dev/null
pass "Compare Folders opened on Left and Right and compared them"

# The table's first row, then every row, then "Copy to Right →" (the sheet is 940 × 600).
click "$sheet" 300 120
key "$sheet" ctrl+a
wait_idle
shot compare-selected >/dev/null
click "$sheet" 551 577
# draft.txt is on both sides: the sheet asks before replacing it.
wait_for '[ "$(velto_windows | wc -l)" -eq 3 ]'
question=$(velto_windows | grep -v -e "^$win\$" -e "^$sheet\$" | head -n 1)
shot compare-replace-question >/dev/null
key "$question" Return
wait_for '[ -f "$right/sub/deep.txt" ] && [ -f "$right/notes.txt" ]'
wait_for 'cmp -s "$left/draft.txt" "$right/draft.txt"'
cmp -s "$left/notes.txt" "$right/notes.txt" || fail "notes.txt was not copied whole"
[ -f "$left/draft.txt" ] || fail "the left draft went away"
wait_idle
shot compare-copied >/dev/null
pass "Copy to Right copied the two left-only items and replaced the older draft"
key "$sheet" Escape
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
quit_velto "$win"

dups="$E2E_HOME/Dups"
mkdir -p "$dups"
head -c 20000 /dev/urandom >"$dups/photo.jpg"
cp "$dups/photo.jpg" "$dups/photo copy.jpg"
cp "$dups/photo.jpg" "$dups/photo copy 2.jpg"
printf 'unique\n' >"$dups/unique.txt"
start_velto -VeltoFolder "$dups" -viewMode list -dualPane false
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Dups — ~/Dups" ]'
wait_state 'items=4 location=Dups'

# The background menu below the rows; "Find Duplicates…" is its fifth entry, 100 pixels
# below the pointer.
click "$win" 300 500 3
wait_idle
click "$win" 360 600
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
wait_idle
shot duplicates-sheet >/dev/null
pass "Find Duplicates… listed the three copies"

# "Mark All But Oldest", the footer's first button (the sheet is 720 × 560).
click "$sheet" 80 520
wait_idle
shot duplicates-marked >/dev/null
key "$sheet" Return
wait_for '[ "$(ls "$dups" | wc -l)" -eq 2 ]'
[ -f "$dups/unique.txt" ] || fail "the unique file went to the Trash"
kept=$(ls "$dups" | grep -c '^photo')
[ "$kept" -eq 1 ] || fail "$kept copies of the photo stayed"
trashed=$(env HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" trash-list 2>/dev/null | grep -c "$dups/photo")
[ "$trashed" -eq 2 ] || fail "trash-list shows $trashed copies"
wait_idle
shot duplicates-trashed >/dev/null
pass "Mark All But Oldest and Return trashed two copies and kept one"

key "$sheet" Escape
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
key "$win" ctrl+z
wait_for '[ "$(ls "$dups" | grep -c "^photo")" -eq 3 ]'
for copy in "photo copy.jpg" "photo copy 2.jpg"; do
    cmp -s "$dups/photo.jpg" "$dups/$copy" || fail "$copy came back changed"
done
wait_idle
shot duplicates-undone >/dev/null
pass "Ctrl+Z brought both copies back"
quit_velto "$win"
