#!/usr/bin/env bash
# Folders handed over by other programs, on a real X server and a private session bus:
# another program's "Show in Folder" (FileManager1.ShowItems through gdbus) selects the item
# in the running window, a second `velto /a /b` hands both folders over and exits 0, and
# without a session bus velto still runs as one instance and says so in its trace.
# Usage: handover.sh path/to/velto [screenshot-folder]
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${VELTO_E2E_NO_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null 2>&1 || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
    exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v gdbus >/dev/null 2>&1 || { echo "SKIP: gdbus is not installed"; exit 77; }
start_display

docs="$E2E_HOME/docs"
mkdir -p "$docs/inner" "$E2E_HOME/alpha" "$E2E_HOME/beta"
for name in a.txt b.txt c.txt; do printf '%s\n' "$name" >"$docs/$name"; done

show_items() {
    gdbus call --session --dest org.freedesktop.FileManager1 --object-path /org/freedesktop/FileManager1 \
        --method org.freedesktop.FileManager1.ShowItems "['file://$1']" "" >/dev/null
}

start_velto
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "home — ~" ]'
# The service is there once velto has taken its name on the bus.
wait_for 'gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.FileManager1 | grep -q true'

# Another program's "Show in Folder" for a.txt: the running window goes to docs.
show_items "$docs/a.txt" || fail "gdbus ShowItems failed"
wait_for '[ "$(window_title "$win")" = "docs — ~/docs" ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "ShowItems opened another window"
wait_idle
shot handover-show-items >/dev/null
pass "ShowItems a.txt: the window shows docs (a.txt selected in the screenshot)"

# The selection is the item: show the folder "inner" selected, then Return opens what is
# selected, which must be that folder.
show_items "$docs/inner" # the selection moves from a.txt to inner
wait_state '^selection=inner$'
wait_idle
key "$win" Return
wait_for '[ "$(window_title "$win")" = "inner — ~/docs/inner" ]'
pass "ShowItems selected the item: Return opened ~/docs/inner"

# A second velto with two folders hands them over and ends with 0.
run_velto "$E2E_HOME/alpha" "$E2E_HOME/beta" || fail "the second velto exited with $?"
wait_for '[ "$(window_title "$win")" = "beta — ~/beta" ]'
wait_for '[ "$(tab_count_saved)" -eq 2 ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "the hand-over opened another window"
saved_windows | grep -q 'alpha' || fail "alpha is not among the tabs: $(saved_windows)"
wait_idle
shot handover-second-velto >/dev/null
pass "a second velto handed alpha and beta over (two tabs) and exited 0"
quit_velto "$win"

# No session bus: a single instance all the same, and the trace says why there is no service.
mkdir -p "$E2E_HOME/.cache/VeltoBuild"
DBUS_SESSION_BUS_ADDRESS="" start_velto -VeltoSnapshot e2e
win=$(wait_window)
wait_for 'grep -q "No session bus" "$E2E_HOME/.cache/VeltoBuild/debug.log"'
grep -q "instance: Listening on" "$E2E_HOME/.cache/VeltoBuild/debug.log" || fail "no instance channel without a bus"
DBUS_SESSION_BUS_ADDRESS="" run_velto "$docs" || fail "the second velto without a bus exited with $?"
wait_for '[ "$(window_title "$win")" = "docs — ~/docs" ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "without a bus the second velto opened a window of its own"
pass "without a session bus: one instance, hand-over through the socket, the trace says so"
quit_velto "$win"
