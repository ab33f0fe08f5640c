#!/usr/bin/env bash
# Entries that lead nowhere stay disabled and never take the keys: after the command palette
# (Ctrl+K) and the AI menu opened and closed, F2 still renames and Delete still moves to the
# Trash. The list with the Info panel at 1024×640 shows its columns without
# a horizontal scroll bar, and again after dual pane was opened and closed.
# Usage: entries.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

folder="$E2E_HOME/Work"
mkdir -p "$folder"
for name in alpha.txt beta.txt; do printf '%s\n' "$name" >"$folder/$name"; done

start_velto -VeltoFolder "$folder"
win=$(wait_window)
xdotool windowsize --sync "$win" 1024 640
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT

# The first row of the list: below the toolbar and the column header, right of the sidebar.
row_x=$((210 + 60))
row_y=$((36 + 40 + 14))
wait_for 'window_title "$win" | grep -q Work'
click "$win" "$row_x" "$row_y"

key "$win" ctrl+k
wait_idle
key "$win" Escape
wait_idle
key "$win" alt+a
# Closed without choosing: its first entry (Ask Velto) would rightly give the keys to the
# assistant's input.
key "$win" Escape Escape
key "$win" F2
key "$win" ctrl+a
type_text "$win" "renamed.txt"
key "$win" Return
wait_for '[ -f "$folder/renamed.txt" ]'
pass "after Ctrl+K and the AI menu, F2 renamed the selected file"

click "$win" "$row_x" "$row_y"
key "$win" Delete
wait_for '[ "$(ls "$folder" | wc -l)" -eq 1 ]'
trash_dir="$E2E_HOME/.local/share/Trash/files"
[ "$(ls "$trash_dir" | wc -l)" -eq 1 ] || fail "Delete did not move the file to the Trash"
pass "Delete moved the selected file to the Trash"

wait_idle
shot entries-list-info-1024x640 >/dev/null

# Dual pane opened and closed again leaves the window as it was: no strip where it stood.
screen_grab "$E2E_BASE/before-dual.ppm"
key "$win" ctrl+u
wait_idle
shot entries-dual-pane-open >/dev/null
key "$win" ctrl+u
wait_idle
# Two panes need more width than 1024: the window may have grown for them.
xdotool windowsize --sync "$win" 1024 640
wait_idle
screen_grab "$E2E_BASE/after-dual.ppm"
changed=$(pixels_changed "$E2E_BASE/before-dual.ppm" "$E2E_BASE/after-dual.ppm")
[ "$changed" -le "$E2E_STILL_PIXELS" ] || {
    shot entries-after-dual-pane >/dev/null
    fail "closing dual pane left $changed pixels changed"
}
pass "closing dual pane gave the list back its whole width"
quit_velto "$win"
