#!/usr/bin/env bash
# The start on a large folder: the first window takes keys as soon as it is shown, and what
# starts after its first frame still comes: the FileManager1 name on the session bus and the
# default-file-manager question over the window, which Escape answers "Not Now".
# Usage: startup.sh path/to/velto [screenshot-folder]
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    command -v dbus-run-session >/dev/null 2>&1 || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
    exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v gdbus >/dev/null 2>&1 || { echo "SKIP: gdbus is not installed"; exit 77; }
start_display

big="$E2E_HOME/big"
mkdir -p "$big"
(cd "$big" && seq -f "file-%05g.txt" 0 19999 | xargs touch)
# The question has not been asked yet.
printf '[General]\n' >"$E2E_CONF"

start_velto "$big"
win=$(wait_window)
# A key at once: a new tab opens in the window just shown.
key "$win" ctrl+t
wait_state 'tabs=2 '
pass "the first window took Ctrl+T as soon as it was shown"

# The parts started after the first frame arrive.
wait_for 'gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.FileManager1 | grep -q true'
pass "velto took the FileManager1 name on the session bus"
wait_state 'modal="Velto"' 30
grep -q '^askedDefaultViewer=true' "$E2E_CONF" || fail "the question is shown but not noted as asked"
shot startup-question >/dev/null
pass "the default-file-manager question came over the window"

xkey Escape
wait_state 'modal=-'
wait_idle
quit_velto "$win"
pass "Escape answered the question and velto quit"
