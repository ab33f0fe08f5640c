#!/usr/bin/env bash
# The shelf with every browser window closed, on a real X server: the panel stays up, and
# Copy Here from its actions menu asks for a folder with a chooser whose button is "Copy
# Here"; the chosen folder gets a copy, the original stays and so does the shelf's item.
# Screenshots of the lone panel and of the chooser.
# Usage: shelfnowindow.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Projects"
dest="$E2E_HOME/Drop Box"
mkdir -p "$dir" "$dest"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'shelfItems="[\\"%s\\"]"\n' "$dir/alpha.txt" >>"$E2E_CONF"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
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

# Close Window: the browser window goes, the panel and the process stay.
key "$win" ctrl+shift+w
wait_for '[ "$(velto_windows | grep -cx "$win")" -eq 0 ]'
kill -0 "$VELTO_PID" 2>/dev/null || fail "velto ended with the shelf still shown"
[ "$(shelf_window)" = "$panel" ] || fail "the shelf went with the browser window"
inputs_lost
wait_idle
shot shelfnowindow-panel >/dev/null
pass "with the browser window closed the shelf stayed up"

# The actions menu sits at the panel's bottom left; its first entry is "Copy Here".
eval "$(xdotool getwindowgeometry --shell "$panel")"
click "$panel" 40 $((HEIGHT - 14))
wait_state_gone '^popup=-'
wait_idle
xkey --clearmodifiers Down Return
chooser_window() { velto_windows | grep -vx "$panel" | head -n 1; }
wait_for '[ -n "$(chooser_window)" ]'
chooser=$(chooser_window)
xdotool windowfocus --sync "$chooser"
wait_idle
shot shelfnowindow-chooser >/dev/null
# The chooser's file name field has the keyboard: the folder's path, then its button.
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "$dest"
xkey --clearmodifiers Return
wait_for '[ -f "$dest/alpha.txt" ]'
[ "$(cat "$dest/alpha.txt")" = "alpha" ] || fail "the copy holds $(cat "$dest/alpha.txt")"
[ -f "$dir/alpha.txt" ] || fail "Copy Here took alpha.txt away"
wait_for '[ -z "$(chooser_window)" ]'
grep -q "alpha.txt" "$E2E_CONF" || fail "Copy Here took the item off the shelf"
pass "Copy Here asked for a folder and copied alpha.txt into it"
