#!/usr/bin/env bash
# Sending to an ssh host on a real X server, against a real sshd on 127.0.0.1: two files
# dragged from the list onto the host's row in the sidebar are queued as one send, the
# transfers panel shows it, and the files arrive in the server's ~/Downloads unchanged.
# Usage: sshsend.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_sshd
start_display

dir="$E2E_HOME/Outbox"
mkdir -p "$dir" "$E2E_HOME/.ssh"
printf 'first file\n' >"$dir/a first.txt"
head -c 300000 /dev/urandom >"$dir/b second.bin"
# The sidebar lists the hosts of ~/.ssh/config; ssh itself reads the test server's own.
printf 'Host velto-test\n' >"$E2E_HOME/.ssh/config"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Outbox — ~/Outbox" ]'
wait_idle # the hosts are read off the main thread

# Rows of the list are 23 px apart from y 80; the sidebar's Servers row of velto-test lies
# below Favorites (2 rows), Smart (4) and Locations (1).
row_y() { echo $((80 + 23 * $1)); }
server_y=330
click "$win" 300 "$(row_y 0)"
xdotool keydown shift mousemove --window "$win" 300 "$(row_y 1)" click 1 keyup shift
sent 1
wait_idle
shot sshsend-selected >/dev/null
# A drag: press, move in steps (Qt starts a drag after a few pixels), release on the row.
xdotool mousemove --window "$win" 300 "$(row_y 1)" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$win" $((300 - step * 24)) $(($(row_y 1) + step * 22))
    sleep 0.05 # UNAVOIDABLE: a hand's motion, spread over time
done
# The pointer rests on the row a moment so the drag sees it hover there (a time by nature).
xdotool mousemove --window "$win" 60 "$server_y"
sleep 0.3 # UNAVOIDABLE: the drag hovers on the row a moment
xdotool mousemove --window "$win" 62 "$server_y"
sleep 0.3 # UNAVOIDABLE: the drag hovers on the row a moment
xdotool mouseup 1
wait_for '[ -f "$SSHD_HOME/Downloads/a first.txt" ] && [ -f "$SSHD_HOME/Downloads/b second.bin" ]' 60
cmp -s "$dir/b second.bin" "$SSHD_HOME/Downloads/b second.bin" || fail "the sent file differs from its source"
cmp -s "$dir/a first.txt" "$SSHD_HOME/Downloads/a first.txt" || fail "the sent text differs from its source"
wait_idle
shot sshsend-sent >/dev/null
[ -z "$(find "$SSHD_HOME/Downloads" -name '.velto-*')" ] || fail "a hidden staging folder stayed on the server"
pass "two files dropped on the server's row arrived in its ~/Downloads (screenshot sshsend-sent)"
key "$win" Escape
wait_idle
quit_velto "$win"
