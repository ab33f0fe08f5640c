#!/usr/bin/env bash
# Opening a file no application opens is never silent: on a machine without an archiver,
# Ctrl+O on a zip shows the system's reason with "Open With…" beside OK, and OK closes it
# with the window still working. Screenshot of the message.
# Usage: openfail.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Downloads"
mkdir -p "$dir"
printf 'PK\005\006%018d' 0 >"$dir/photos.zip"
printf 'note\n' >"$dir/readme.txt"

# window_named TITLE: the X id of velto's visible window with exactly this title.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Downloads — ~/Downloads" ]'
wait_idle
type_text "$win" "photos"
key "$win" ctrl+o
wait_for 'window_named Velto >/dev/null'
wait_idle
shot openfail-message >/dev/null
pass "Ctrl+O on a zip nothing opens said so"

key "$(window_named Velto)" Return
wait_for '! window_named Velto >/dev/null'
key "$win" Delete
wait_for '[ ! -e "$dir/photos.zip" ]'
pass "OK closed the message and the list took the keys again"
quit_velto "$win"
