#!/usr/bin/env bash
# The toolbar's search field and the key handler on a real X server: typing in the search
# field filters the list (Ctrl+A then selects only what is shown, and Delete, with Caps Lock
# on, moves only that to the Trash), and Return on a question shows the answer card.
# Usage: toolbar.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

for i in $(seq 1 12); do printf 'note %s\n' "$i" >"$E2E_HOME/note-$i.txt"; done

start_velto
win=$(wait_window)
wait_idle # the first listing paints
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
# The search field ends the toolbar's row (under the menu bar), 8 px from the right edge and
# at least 220 px wide.
search_x=$((WIDTH - 8 - 100))
search_y=36
# An empty spot of the list: right of the sidebar, left of the side panel, below the rows.
list_x=$((210 + (WIDTH - 210 - 340) / 2))
list_y=$((HEIGHT * 3 / 5))

# Typing filters the list: only note-12.txt is left to select.
click "$win" "$search_x" "$search_y"
type_text "$win" "note-12"
wait_idle
shot toolbar-filtered >/dev/null
click "$win" "$list_x" "$list_y"
key "$win" ctrl+a
xkey Caps_Lock
xkey Delete
wait_for '[ -f "$E2E_HOME/.local/share/Trash/files/note-12.txt" ]'
xkey Caps_Lock
for i in $(seq 1 11); do
    [ -f "$E2E_HOME/note-$i.txt" ] || fail "note-$i.txt was moved too: the filter did not narrow the list"
done
pass "typing note-12 filtered the list; Ctrl+A and Delete with Caps Lock on trashed only note-12.txt"

# Return on a question shows the answer card over the bottom of the list.
card_region() { convert "$1" -crop "$((WIDTH - 210 - 340))x160+$((X + 210))+$((Y + HEIGHT - 230))" +repage "$2"; }
click "$win" "$search_x" "$search_y"
key "$win" ctrl+a BackSpace
wait_idle
card_region "$(shot toolbar-before-question)" "$E2E_BASE/before.png"
type_text "$win" "how many notes are here?"
key "$win" Return
wait_for 'card_region "$(shot toolbar-answer-card)" "$E2E_BASE/after.png"
          [ "$(pixels_changed "$E2E_BASE/before.png" "$E2E_BASE/after.png")" -gt 2000 ]'
wait_idle
card_region "$(shot toolbar-answer-card)" "$E2E_BASE/after.png"
changed=$(compare -metric AE "$E2E_BASE/before.png" "$E2E_BASE/after.png" null: 2>&1 || true)
changed=${changed%% *}
[ "${changed%.*}" -gt 2000 ] || fail "no answer card over the list after Return (only $changed pixels changed)"
pass "Return on a question showed the answer card ($changed pixels changed)"

quit_velto "$win"
