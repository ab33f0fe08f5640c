#!/usr/bin/env bash
# Browsing an ssh server on a real X server, against a real sshd on 127.0.0.1 with the test
# key: Connect to Server takes the address from its recent list and opens the remote browser
# in the pane, a double-click lists a remote folder, and Rename… from a row's menu renames the
# file on the server through the name prompt. Screenshots of each step.
# Usage: remote.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_sshd
start_display

work="$SSHD_HOME/work"
mkdir -p "$work/Photos" "$E2E_HOME/Local"
printf 'remote notes\n' >"$work/notes.txt"
printf 'jpg\n' >"$work/Photos/beach.jpg"
address="sftp://$VELTO_SSHD_USER@127.0.0.1:$VELTO_SSHD_PORT$work"
printf 'recentServers=%s\n' "$address" >>"$E2E_CONF"

start_velto -VeltoFolder "$E2E_HOME/Local" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
sleep 1

sheet_window() { xdotool search --onlyvisible --pid "$VELTO_PID" --name "^Connect to Server$" 2>/dev/null | head -n 1; }
key "$win" ctrl+alt+k
wait_for '[ -n "$(sheet_window)" ]'
sheet=$(sheet_window)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$sheet")"
shot remote-sheet >/dev/null
# The sheet: title, address, password, hint, then "Recent" and the recent address; Connect at
# the bottom right.
click "$sheet" 120 "$RECENT_Y"
sleep 0.3
click "$sheet" $((WIDTH - 60)) $((HEIGHT - 30))
wait_for '[ -z "$(sheet_window)" ]' 30
wait_for '[[ "$(window_title "$win")" == *"127.0.0.1"* ]]' 30
sleep 1.5
shot remote-listed >/dev/null
pass "Connect to Server opened $address in the pane ($(window_title "$win"))"

# The remote table sits under the remote toolbar: rows from about y 112, 23 px apart,
# folders first (Photos, then notes.txt).
rrow_y() { echo $((112 + 23 * $1)); }
xdotool mousemove --window "$win" 300 "$(rrow_y 0)" click --repeat 2 --delay 80 1
wait_for '[[ "$(window_title "$win")" == *"Photos"* ]]' 30
sleep 1
shot remote-photos >/dev/null
pass "a double-click on Photos listed the remote folder ($(window_title "$win"))"

# Back to the work folder, then Rename… from notes.txt's menu.
key "$win" alt+Left
xdotool mousemove --window "$win" 20 80 click 1
wait_for '[[ "$(window_title "$win")" == *"work"* ]]' 30
sleep 1
xdotool mousemove --window "$win" 300 "$(rrow_y 1)" click 3
sleep 0.7
shot remote-menu >/dev/null
xdotool mousemove --window "$win" 340 $(($(rrow_y 1) + RENAME_OFFSET)) click 1
prompt_window() { xdotool search --onlyvisible --pid "$VELTO_PID" --name "^Rename" 2>/dev/null | head -n 1; }
wait_for '[ -n "$(prompt_window)" ]'
prompt=$(prompt_window)
xdotool windowfocus --sync "$prompt"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "renamed notes.txt"
sleep 0.3
shot remote-prompt >/dev/null
xdotool key --clearmodifiers Return
wait_for '[ -f "$work/renamed notes.txt" ] && [ ! -e "$work/notes.txt" ]' 30
sleep 1.5
shot remote-renamed >/dev/null
pass "Rename… renamed notes.txt on the server (screenshot remote-renamed)"
quit_velto "$win"
