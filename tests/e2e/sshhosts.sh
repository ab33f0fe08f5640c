#!/usr/bin/env bash
# The ssh hosts of ~/.ssh/config on a real X server: the sidebar lists the literal aliases of
# the file and of the files it includes (no pattern, no negation), and the item menu's Send To
# offers them without the alias written like an IPv4 address. Screenshots of both.
# Usage: sshhosts.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/.ssh/config.d" "$E2E_HOME/Projects"
printf 'note\n' >"$E2E_HOME/Projects/note.txt"
cat >"$E2E_HOME/.ssh/config" <<'EOF'
Host *
    ServerAliveInterval 30
Host mini mac-mini
	HostName 10.0.0.2
Include config.d/*.conf
host box !bad gw?
EOF
printf 'Host 10.0.0.7 lab-server\n' >"$E2E_HOME/.ssh/config.d/lab.conf"

start_velto -VeltoFolder "$E2E_HOME/Projects" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_state 'items=1 location=Projects'
wait_idle # the hosts are read off the main thread
shot sshhosts-sidebar >/dev/null
pass "the sidebar shows the hosts of ~/.ssh/config and its include (screenshot sshhosts-sidebar)"

# The item menu of note.txt; "Send To" lists the hosts (10.0.0.7 left out).
click "$win" 300 80 3
wait_state '^popup='
wait_state_gone '^popup=-'
wait_idle
shot sshhosts-menu >/dev/null
# "Send To" is the twelfth entry, under Share; its submenu opens to the right, level with it.
xdotool mousemove --window "$win" 360 336
wait_state '^popup="Send To"'
wait_idle
shot sshhosts-sendto >/dev/null
xkey Escape
wait_state '^popup="" '
xkey Escape
wait_state '^popup=-'
quit_velto "$win"
pass "the item menu's Send To lists the hosts (screenshot sshhosts-sendto)"
