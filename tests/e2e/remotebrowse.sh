#!/usr/bin/env bash
# Browsing an ssh server on a real X server, against a real sshd on 127.0.0.1 with the test
# key: Connect to Server opens the remote folder in the pane; a file is renamed and a folder
# made through the context menus and the prompt; a rename onto a name the server took since
# the listing fails and the listing then shows what the server has; a file is downloaded to
# ~/Downloads and another opened through the local cache; Disconnect goes back to the local
# folder, and the server's row in the sidebar browses its home folder. The server's disk is
# checked after each step.
# Usage: remotebrowse.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_sshd
start_display

remote="$SSHD_HOME/Box"
mkdir -p "$remote/Photos" "$E2E_HOME/Local"
printf 'hello\n' >"$remote/notes.txt"
printf 'the plans\n' >"$remote/plans.txt"
# The sidebar lists the hosts of ~/.ssh/config; ssh itself reads the test server's own.
mkdir -p "$E2E_HOME/.ssh"
printf 'Host velto-test\n' >"$E2E_HOME/.ssh/config"

start_velto -VeltoFolder "$E2E_HOME/Local" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
wait_settled

after_change key "$win" ctrl+alt+k
# The sheet has the keyboard: typed straight into its field, which selects "smb://" at first.
xdotool type --delay 20 "sftp://127.0.0.1$remote"
wait_settled
shot remotebrowse-connect >/dev/null
xdotool key --clearmodifiers Return
wait_for '[ "$(window_title "$win")" = "127.0.0.1" ]' 30
wait_settled
shot remotebrowse-listing >/dev/null
pass "Connect to Server opened $remote on 127.0.0.1 in the pane (screenshot remotebrowse-listing)"

# The table's rows: Photos, notes.txt, plans.txt (folders first), 18 px apart from y 115.
ROW0=${ROW0:-115}
ROW_H=${ROW_H:-18}
row_y() { echo $((ROW0 + ROW_H * $1)); }
row_x=400

# menu_pick ROW DOWNS: a secondary click on the row (or below the rows), then DOWNS times Down
# and Return: the item menu's entries in order, separators skipped.
menu_pick() {
    xdotool mousemove --window "$win" "$row_x" "$1" click 3
    wait_settled
    local i
    for ((i = 0; i < $2; i++)); do xdotool key --clearmodifiers Down; done
    xdotool key --clearmodifiers Return
}

# Rename notes.txt: Open, Quick Look, Download to Downloads, Download to “Local”,
# Download To…, Rename….
menu_pick "$(row_y 1)" 6
wait_settled
shot remotebrowse-rename-prompt >/dev/null
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Notes renamed.txt"
xdotool key --clearmodifiers Return
wait_for '[ -f "$remote/Notes renamed.txt" ] && [ ! -e "$remote/notes.txt" ]' 30
wait_settled
shot remotebrowse-renamed >/dev/null
[ "$(cat "$remote/Notes renamed.txt")" = hello ] || fail "the renamed file lost its content"
pass "a file was renamed on the server (screenshot remotebrowse-renamed)"

# New folder from the menu below the rows.
menu_pick "$(row_y 6)" 1
wait_settled
shot remotebrowse-newfolder-prompt >/dev/null
xdotool type --delay 20 "Inbox"
xdotool key --clearmodifiers Return
wait_for '[ -d "$remote/Inbox" ]' 30
wait_settled
shot remotebrowse-newfolder >/dev/null
pass "a new folder was made on the server (screenshot remotebrowse-newfolder)"

# The server takes a name behind the listing's back; a rename onto it fails, touches nothing,
# and the listing then shows the server's file. Rows now: Inbox, Photos, Notes renamed.txt,
# plans.txt.
printf 'was here first\n' >"$remote/taken.txt"
menu_pick "$(row_y 3)" 6
wait_settled
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "taken.txt"
xdotool key --clearmodifiers Return
wait_settled
shot remotebrowse-failed-rename >/dev/null
[ "$(cat "$remote/taken.txt")" = "was here first" ] || fail "the failed rename replaced the server's file"
[ "$(cat "$remote/plans.txt")" = "the plans" ] || fail "the failed rename lost the file"
pass "a rename onto a name taken since the listing failed and changed nothing (screenshot remotebrowse-failed-rename)"

# Download plans.txt (row 3) to ~/Downloads: Open, Quick Look, Download to Downloads.
menu_pick "$(row_y 3)" 3
wait_for '[ -f "$E2E_HOME/Downloads/plans.txt" ]' 30
cmp -s "$remote/plans.txt" "$E2E_HOME/Downloads/plans.txt" || fail "the downloaded file differs"
wait_settled
shot remotebrowse-downloaded >/dev/null
key "$win" Escape
pass "a file was downloaded to ~/Downloads (screenshot remotebrowse-downloaded)"

# Opening a file fetches it into the cache and hands it to its application.
xdotool mousemove --window "$win" "$row_x" "$(row_y 2)" click --repeat 2 --delay 80 1
# A fetch lands in a ".velto-download-" folder first and is moved into place when complete.
fetched() {
    find "$E2E_BASE" -path "*Velto/Remote/127.0.0.1*" -not -path "*/.velto-download-*" \
        -name "Notes renamed.txt" 2>/dev/null | head -n 1
}
wait_for '[ -n "$(fetched)" ]' 30
cached=$(fetched)
[ "$(cat "$cached")" = hello ] || fail "the fetched copy differs from the server's file"
wait_settled
shot remotebrowse-opened >/dev/null
pass "a file was fetched into the cache and opened (screenshot remotebrowse-opened)"

# Disconnect (the last button of the remote toolbar) shows the local folder again.
click "$win" 813 67
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
# The server's row lies below Favorites (2 rows), Smart (4) and Locations (1).
click "$win" 60 330
wait_for '[ "$(window_title "$win")" = "velto-test" ]' 30
wait_settled
shot remotebrowse-sidebar >/dev/null
pass "the sidebar's server row browses the server's home folder (screenshot remotebrowse-sidebar)"
quit_velto "$win"
