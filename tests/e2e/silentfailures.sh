#!/usr/bin/env bash
# Failures that used to pass in silence, on a real X server: Open in Terminal with a terminal
# that ends at once with an error shows a message with the terminal's reason; Connect to
# Server to an ssh address nobody answers shows the failure (not "connecting") and leaves the
# recent servers empty. Screenshots checked.
# Usage: silentfailures.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/Documents" "$E2E_HOME/bin"
# A terminal that can't start here, as xterm without a display says.
cat >"$E2E_HOME/bin/xterm" <<'TERM'
#!/bin/sh
echo "xterm: Xt error: Can't open display: :none" >&2
exit 1
TERM
chmod 755 "$E2E_HOME/bin/xterm"
printf 'terminalApp=%s\n' "$E2E_HOME/bin/xterm" >>"$E2E_CONF"

# window_named TITLE: the X id of velto's visible window with exactly this title.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

start_velto -VeltoFolder "$E2E_HOME/Documents"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
wait_settled

after_change key "$win" ctrl+k
type_text "$win" "Open in Terminal"
wait_settled
key "$win" Return
wait_for 'window_named Velto >/dev/null'
wait_settled
shot silentfailures-terminal >/dev/null
key "$(window_named Velto)" Return
wait_for '! window_named Velto >/dev/null'
pass "a terminal that ended at once was said, with its reason (silentfailures-terminal.png)"

# A port nothing listens on: ssh is refused at once.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
after_change key "$win" ctrl+alt+k
xdotool type --delay 20 "sftp://127.0.0.1:$port/"
xdotool key --clearmodifiers Return
wait_for '[ "$(window_title "$win")" != "Documents — ~/Documents" ]' 30
wait_settled 60
shot silentfailures-refused >/dev/null
# Velto writes its settings through on quitting: what it kept is on disk then.
quit_velto "$win"
grep -q '^recentServers=.*127\.0\.0\.1' "$E2E_CONF" && fail "the refused server went into the recent servers"
pass "a refused ssh server shows the failure (silentfailures-refused.png) and is not a recent server"
