#!/usr/bin/env bash
# The menu bar on a real X server: Ctrl+Shift+N makes a folder in the shown folder and Ctrl+Z
# takes it away again (checked on the disk), and Alt+V opens the View menu with its Sort By
# submenu (checked on the screen, and left as a screenshot to look at).
# Usage: menubar.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

printf 'note\n' >"$E2E_HOME/note.txt"

start_velto
win=$(wait_window)
wait_idle # the first listing paints

key "$win" ctrl+shift+n
wait_for '[ -d "$E2E_HOME/untitled folder" ]'
pass "Ctrl+Shift+N made “untitled folder” in the home folder"

# New Folder starts renaming the folder once it is listed: Escape leaves the name as it is,
# so Ctrl+Z reaches the file operations rather than a name field.
wait_state '^renaming=untitled folder'
key "$win" Escape
wait_state '^renaming=-'
key "$win" ctrl+z
wait_for '[ ! -e "$E2E_HOME/untitled folder" ]'
[ -f "$E2E_HOME/note.txt" ] || fail "Ctrl+Z touched more than the new folder"
pass "Ctrl+Z removed the new folder again"

eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
menu_region() { convert "$1" -crop "460x420+$X+$((Y + 20))" +repage "$2"; }
menu_region "$(shot menubar-closed)" "$E2E_BASE/closed.png"
key "$win" alt+v
wait_idle
# Down to "Sort By" (as List, as Tree, as Columns, as Icons, Dual Pane, then Sort By), then open it.
xkey Down Down Down Down Down Right
wait_idle
menu_region "$(shot menubar-view-sort-by)" "$E2E_BASE/open.png"
changed=$(compare -metric AE "$E2E_BASE/closed.png" "$E2E_BASE/open.png" null: 2>&1 || true)
changed=${changed%% *}
[ "${changed%.*}" -gt 5000 ] || fail "no menu over the window after Alt+V (only $changed pixels changed)"
pass "Alt+V opened the View menu and its Sort By submenu ($changed pixels changed)"
xkey Escape Escape Escape
wait_idle

quit_velto "$win"
