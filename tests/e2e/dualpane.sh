#!/usr/bin/env bash
# The second pane's location menu on a real X server: a click on the second pane's folder
# button opens the quick locations (listed on a worker, the home folder first); choosing the
# home folder takes the second pane there, which dual pane remembers when Ctrl+U closes it.
# Screenshots of the two panes, the open menu and the second pane on the home folder.
# Usage: dualpane.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Papers"
target="$E2E_HOME/Target"
mkdir -p "$dir" "$target" "$E2E_HOME/Documents" "$E2E_HOME/Downloads"
printf 'minutes\n' >"$dir/minutes.txt"
printf 'draft\n' >"$target/draft.txt"

# The location button of the second pane: its header's folder name, right of the main list
# in a window of the default size.
location_x=641
location_y=65

menu_open() { [ "$(velto_windows | wc -l)" -ge 2 ]; }

# Clicks the location button until its menu shows: the second pane appears a moment after
# the window, once its remembered folder has been checked.
open_location_menu() {
    local tries
    for ((tries = 0; tries < 20; tries++)); do
        click "$win" "$location_x" "$location_y"
        if wait_menu; then return 0; fi
    done
    fail "the location menu did not open"
}

# Waits up to 2 s for the menu to show; false when it did not.
wait_menu() {
    local i
    for ((i = 0; i < 20; i++)); do
        menu_open && return 0
        sleep 0.1
    done
    return 1
}

start_velto -VeltoFolder "$dir" -viewMode list -dualPane true -otherPaneFolder "$target"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Papers — ~/Papers" ]'
open_location_menu
shot dualpane-location-menu >/dev/null
pass "a click on the second pane's folder opened its location menu"

# The home folder is the first entry; the menu has the keyboard while it is open.
xkey Down Return
wait_for '! menu_open'
shot dualpane-second-on-home >/dev/null
key "$win" ctrl+u
quit_velto "$win"
remembered=$(sed -n 's/^otherPaneFolder=//p' "$E2E_CONF")
[ "$remembered" = "$E2E_HOME" ] || fail "the second pane was on \"$remembered\", not the home folder"
pass "choosing the home folder took the second pane there; closing dual pane remembered it"
