#!/usr/bin/env bash
# Browsing an ssh server on a real X server, against a real sshd on 127.0.0.1 with the test
# key: Connect to Server opens the remote folder in the pane; a file is renamed and a folder
# made through the context menus and the prompt; a rename onto a name the server took since
# the listing fails and the listing then shows what the server has; a file is downloaded to
# ~/Downloads and another opened through the local cache; the menu bar's keys act on the server's
# folder, never on the local folder hidden behind it (Ctrl+Shift+N makes the folder on the
# server, Ctrl+V uploads the local file copied before connecting, Ctrl+A and Ctrl+C select and
# copy the server's items, Ctrl+X and Ctrl+Alt+N do nothing); Disconnect goes back to the local
# folder, and the server's row in the sidebar browses its home folder. The server's disk is
# checked after each step, the local folder after the keys. All of it goes through one shared
# connection to the server, ended with Velto.
# Usage: remotebrowse.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_sshd
start_display

remote="$SSHD_HOME/Box"
mkdir -p "$remote/Photos" "$E2E_HOME/Local"
printf 'keep me here\n' >"$E2E_HOME/Local/keep.txt"
printf 'hello\n' >"$remote/notes.txt"
printf 'the plans\n' >"$remote/plans.txt"
# The sidebar lists the hosts of ~/.ssh/config; ssh itself reads the test server's own.
mkdir -p "$E2E_HOME/.ssh"
printf 'Host velto-test\n' >"$E2E_HOME/.ssh/config"

start_velto -VeltoFolder "$E2E_HOME/Local" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
wait_idle

# keep.txt (the only row) selected and copied: the clipboard holds a local file, and the
# pane's own selection stays behind the server's folder.
click "$win" 400 "${LOCAL_ROW0:-80}"
wait_idle
shot remotebrowse-local-selected >/dev/null
key "$win" ctrl+c
# xclip reads the clipboard back where it is installed; without it those checks are left out.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
has_xclip() { command -v xclip >/dev/null 2>&1; }
if has_xclip; then
    wait_for 'clipboard | grep -q "/Local/keep.txt"'
fi
local_tree() { (cd "$E2E_HOME/Local" && find . -printf '%p %y %s %T@\n' | sort); }
local_before=$(local_tree)

key "$win" ctrl+alt+k
wait_idle
# The sheet has the keyboard: typed straight into its field, which selects "smb://" at first.
xdotool type --delay 20 "sftp://127.0.0.1$remote"
wait_idle
shot remotebrowse-connect >/dev/null
xkey --clearmodifiers Return
wait_for '[ "$(window_title "$win")" = "127.0.0.1" ]' 30
wait_idle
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
    click "$win" "$row_x" "$1" 3
    wait_idle
    local i
    for ((i = 0; i < $2; i++)); do xkey --clearmodifiers Down; done
    xkey --clearmodifiers Return
}

# Rename notes.txt: Open, Preview, Download to Downloads, Download to “Local”,
# Download To…, Rename….
menu_pick "$(row_y 1)" 6
wait_idle
shot remotebrowse-rename-prompt >/dev/null
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "Notes renamed.txt"
xkey --clearmodifiers Return
wait_for '[ -f "$remote/Notes renamed.txt" ] && [ ! -e "$remote/notes.txt" ]' 30
wait_idle
shot remotebrowse-renamed >/dev/null
[ "$(cat "$remote/Notes renamed.txt")" = hello ] || fail "the renamed file lost its content"
pass "a file was renamed on the server (screenshot remotebrowse-renamed)"

# New folder from the menu below the rows.
menu_pick "$(row_y 6)" 1
wait_idle
shot remotebrowse-newfolder-prompt >/dev/null
xdotool type --delay 20 "Inbox"
xkey --clearmodifiers Return
wait_for '[ -d "$remote/Inbox" ]' 30
wait_idle
shot remotebrowse-newfolder >/dev/null
pass "a new folder was made on the server (screenshot remotebrowse-newfolder)"

# The server takes a name behind the listing's back; a rename onto it fails, touches nothing,
# and the listing then shows the server's file. Rows now: Inbox, Photos, Notes renamed.txt,
# plans.txt.
printf 'was here first\n' >"$remote/taken.txt"
menu_pick "$(row_y 3)" 6
wait_idle
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "taken.txt"
xkey --clearmodifiers Return
wait_idle
shot remotebrowse-failed-rename >/dev/null
[ "$(cat "$remote/taken.txt")" = "was here first" ] || fail "the failed rename replaced the server's file"
[ "$(cat "$remote/plans.txt")" = "the plans" ] || fail "the failed rename lost the file"
pass "a rename onto a name taken since the listing failed and changed nothing (screenshot remotebrowse-failed-rename)"

# Download plans.txt (row 3) to ~/Downloads: Open, Preview, Download to Downloads.
menu_pick "$(row_y 3)" 3
wait_for '[ -f "$E2E_HOME/Downloads/plans.txt" ]' 30
cmp -s "$remote/plans.txt" "$E2E_HOME/Downloads/plans.txt" || fail "the downloaded file differs"
wait_idle
shot remotebrowse-downloaded >/dev/null
key "$win" Escape
pass "a file was downloaded to ~/Downloads (screenshot remotebrowse-downloaded)"

# Opening a file fetches it into the cache and hands it to its application.
xdotool mousemove --window "$win" "$row_x" "$(row_y 2)" click --repeat 2 --delay 80 1
sent 2
# A fetch lands in a ".velto-download-" folder first and is moved into place when complete.
fetched() {
    find "$E2E_BASE" -path "*Velto/Remote/127.0.0.1*" -not -path "*/.velto-download-*" \
        -name "Notes renamed.txt" 2>/dev/null | head -n 1
}
wait_for '[ -n "$(fetched)" ]' 30
cached=$(fetched)
[ "$(cat "$cached")" = hello ] || fail "the fetched copy differs from the server's file"
wait_idle
shot remotebrowse-opened >/dev/null
pass "a file was fetched into the cache and opened (screenshot remotebrowse-opened)"

# The menu bar's keys while the server's folder is shown. Ctrl+Shift+N asks for the name of a
# new folder on the server.
key "$win" Escape
key "$win" ctrl+shift+n
wait_idle
shot remotebrowse-keys-newfolder-prompt >/dev/null
xdotool type --delay 20 "FromKeys"
xkey --clearmodifiers Return
wait_for '[ -d "$remote/FromKeys" ]' 30
wait_idle
[ "$(local_tree)" = "$local_before" ] || fail "Ctrl+Shift+N changed the local folder: $(local_tree)"
pass "Ctrl+Shift+N made the folder on the server, not in the local folder"

# Ctrl+V uploads the local file copied before connecting.
key "$win" ctrl+v
wait_for '[ -f "$remote/keep.txt" ]' 30
wait_for 'cmp -s "$E2E_HOME/Local/keep.txt" "$remote/keep.txt"' 30
wait_idle
shot remotebrowse-keys-paste >/dev/null
[ "$(local_tree)" = "$local_before" ] || fail "Ctrl+V changed the local folder: $(local_tree)"
pass "Ctrl+V uploaded the copied local file to the server (screenshot remotebrowse-keys-paste)"

# Ctrl+A selects every row of the server's list; Ctrl+C copies their addresses.
key "$win" Escape
click "$win" "$row_x" "$(row_y 0)"
wait_idle
key "$win" ctrl+a
wait_idle
shot remotebrowse-keys-selectall >/dev/null
key "$win" ctrl+c
if has_xclip; then
    wait_for 'clipboard | grep -q ":$remote/taken.txt\$"'
    for name in FromKeys Inbox Photos keep.txt "Notes renamed.txt" plans.txt; do
        clipboard | grep -qx ".*:$remote/$name" || fail "Ctrl+A, Ctrl+C left $name out: $(clipboard)"
    done
    clipboard | grep -q "/Local/" && fail "the clipboard names local files: $(clipboard)"
fi
[ "$(local_tree)" = "$local_before" ] || fail "Ctrl+A, Ctrl+C changed the local folder: $(local_tree)"
pass "Ctrl+A selected the server's items and Ctrl+C copied their addresses (screenshot remotebrowse-keys-selectall)"

# Ctrl+X and Ctrl+Alt+N have nothing to do on the server: the clipboard and both folders stay.
remote_before=$(cd "$remote" && find . | sort)
key "$win" ctrl+x
key "$win" ctrl+alt+n
wait_idle
shot remotebrowse-keys-off >/dev/null
[ "$(cd "$remote" && find . | sort)" = "$remote_before" ] || fail "Ctrl+X or Ctrl+Alt+N changed the server's folder"
[ "$(local_tree)" = "$local_before" ] || fail "Ctrl+X or Ctrl+Alt+N changed the local folder: $(local_tree)"
if has_xclip; then
    clipboard | grep -q ":$remote/taken.txt\$" || fail "Ctrl+X replaced the clipboard: $(clipboard)"
fi
pass "Ctrl+X and Ctrl+Alt+N did nothing while the server's folder is shown (screenshot remotebrowse-keys-off)"

# Disconnect (the last button of the remote toolbar) shows the local folder again.
click "$win" 813 67
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
# The server's row lies below Favorites (2 rows), Smart (4) and Locations (1).
click "$win" 60 330
wait_for '[ "$(window_title "$win")" = "velto-test" ]' 30
wait_idle
shot remotebrowse-sidebar >/dev/null
pass "the sidebar's server row browses the server's home folder (screenshot remotebrowse-sidebar)"

# One connection per host: every run above went through a connection shared from a private
# folder of the runtime directory, so the server saw one login from Velto (a second when two
# runs started at once; sshd.sh's own check is the first); quitting ends it and removes the folder.
shared=$(find "$E2E_BASE/runtime" -maxdepth 1 -name 'velto-ssh-*')
[ -n "$shared" ] && [ "$(stat -c '%a %U' "$shared")" = "700 $(id -un)" ] ||
    fail "no private folder for the shared connection in the runtime folder: $(ls -la "$E2E_BASE/runtime")"
[ -n "$(find "$shared" -type s)" ] || fail "no shared connection in $shared"
logins=$(grep -c 'Accepted publickey' "$SSHD_DIR/sshd.log")
[ "$logins" -le 3 ] || fail "the server saw $logins logins: runs did not share one connection"
pass "Velto's runs shared one connection to the server ($logins logins in all)"
quit_velto "$win"
wait_for '[ ! -e "$shared" ]'
pgrep -f "$shared" >/dev/null && fail "a shared connection outlived Velto: $(pgrep -af "$shared")"
pass "quitting ended the shared connection and removed its folder"
