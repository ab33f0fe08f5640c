#!/usr/bin/env bash
# Another user's home typed as "~name" on a real X server: in the path bar (Ctrl+L) "~root"
# opens root's home as the user database records it, not a folder "~root" in the pane's
# folder; a user the system does not know beeps and says so under the bar, and nothing
# moves; in Go to Folder "~root/.." opens the folder above that home. Screenshots of the
# sentence and of the result.
# Usage: tildeuser.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

root_home=$(getent passwd root | cut -d: -f6)
[ -d "$root_home" ] || { echo "SKIP: root's home $root_home is not there"; exit 77; }
mkdir -p "$E2E_HOME/Projects/~root"

start_velto -VeltoFolder "$E2E_HOME/Projects"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle

# A user the system does not know: the field stays, the pane stays.
key "$win" ctrl+l
wait_idle
xkey --clearmodifiers ctrl+a
type_text "$win" "~velto-no-such-user/x"
key "$win" Return
wait_idle
shot tildeuser-unknown >/dev/null
[ "$(window_title "$win")" = "Projects — ~/Projects" ] || fail "an unknown user's path navigated"
pass "~velto-no-such-user/x left the pane where it was"

xkey --clearmodifiers ctrl+a
type_text "$win" "~root"
key "$win" Return
want="$(basename "$root_home") — $root_home"
wait_for '[ "$(window_title "$win")" = "$want" ]'
wait_idle
shot tildeuser-root >/dev/null
pass "~root in the path bar opened $(window_title "$win")"

# Go to Folder: the sheet is a second window.
key "$win" ctrl+shift+g
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
xdotool windowfocus --sync "$sheet"
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "~root/.."
xkey Return
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
above=$(dirname "$root_home")
wait_for '[[ "$(window_title "$win")" == *" — $above" ]]'
wait_idle
shot tildeuser-gotofolder >/dev/null
pass "Go to Folder with ~root/.. opened $(window_title "$win")"

quit_velto "$win"
