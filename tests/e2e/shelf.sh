#!/usr/bin/env bash
# The shelf on a real X server: Ctrl+Alt+S opens the floating "Shelf" panel with the items
# kept from the last run (one whose file is gone is dropped and the list saved again) and hides
# it at the next press; Move Here from its actions menu moves the items into the folder of the
# browser window, empties the shelf, and one Ctrl+Z in the window moves both back. Screenshots
# of the panel and of the View menu with and without the shelf's checkmark.
# Usage: shelf.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Projects"
mkdir -p "$dir/inbox"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'beta, a little longer\n' >"$dir/beta.txt"
printf 'shelfItems="[\\"%s\\", \\"%s\\", \\"%s\\"]"\n' "$dir/alpha.txt" "$dir/gone.txt" "$dir/beta.txt" >>"$E2E_CONF"

start_velto -VeltoFolder "$dir/inbox" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "inbox — ~/Projects/inbox" ]'
wait_idle

key "$win" ctrl+alt+s
# The name search also matches the browser window's group leader: the panel is the narrow one.
shelf_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$VELTO_PID" --name '^Shelf$' 2>/dev/null); do
        [ "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')" -lt 600 ] && echo "$id" && return
    done
    return 0
}
wait_for '[ -n "$(shelf_window)" ]'
panel=$(shelf_window)
wait_for '! grep -q gone.txt "$E2E_CONF"'
grep -q "alpha.txt.*beta.txt" "$E2E_CONF" || fail "the shelf lost its items: $(grep shelfItems "$E2E_CONF")"
wait_idle
shot shelf-panel >/dev/null
pass "Ctrl+Alt+S showed the Shelf panel; the missing item left it"

# Show Shelf toggles: the View menu marks it while the panel is up, Ctrl+Alt+S hides it and
# brings the same panel back.
key "$win" alt+v
wait_idle
shot shelf-view-menu-shown >/dev/null
key "$win" Escape
key "$win" ctrl+alt+s
wait_for '[ -z "$(shelf_window)" ]'
key "$win" alt+v
wait_idle
shot shelf-view-menu-hidden >/dev/null
key "$win" Escape
key "$win" ctrl+alt+s
wait_for '[ "$(shelf_window)" = "$panel" ]'
pass "Ctrl+Alt+S hid the shelf and showed the same panel again"

# The actions menu sits at the panel's bottom left; its second entry is "Move Here".
eval "$(xdotool getwindowgeometry --shell "$panel")"
click "$panel" 40 $((HEIGHT - 14))
wait_state_gone '^popup=-'
wait_idle
shot shelf-actions >/dev/null
xkey --clearmodifiers Down Down Return
wait_for '[ -e "$dir/inbox/alpha.txt" ] && [ -e "$dir/inbox/beta.txt" ]'
[ -e "$dir/alpha.txt" ] && fail "alpha.txt is still in Projects"
wait_for 'grep -q "^shelfItems=\"\?\[\]" "$E2E_CONF"'
wait_idle
shot shelf-empty >/dev/null
pass "Move Here moved both items into inbox and emptied the shelf"

key "$win" ctrl+z
wait_for '[ -e "$dir/alpha.txt" ] && [ -e "$dir/beta.txt" ]'
[ -e "$dir/inbox/alpha.txt" ] && fail "undo left alpha.txt in inbox"
pass "one Ctrl+Z moved both back"
quit_velto "$win"
