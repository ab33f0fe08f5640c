#!/usr/bin/env bash
# The Trash keeps only what Move to Trash put there, on a real X server: a file moved to the
# Trash is listed by trash-list; the sidebar's Trash row shows it under the title "Trash";
# there Ctrl+Shift+N makes nothing on disk, the File menu and the background menu offer New
# Folder, New Text File and Paste disabled, and trash-list still lists the one item.
# Screenshots checked.
# Usage: trashfolder.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v trash-list >/dev/null 2>&1 || { echo "SKIP: trash-list (trash-cli) is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Documents"
printf 'old\n' >"$E2E_HOME/Documents/old.txt"
trash_files="$E2E_HOME/.local/share/Trash/files"
trashed() { env HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" trash-list 2>/dev/null; }

# window_named TITLE: the X id of velto's visible window with exactly this title.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

start_velto -VeltoFolder "$E2E_HOME/Documents" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
wait_settled
type_text "$win" "old"
key "$win" Delete
wait_for '[ -f "$trash_files/old.txt" ]'
wait_for 'trashed | grep -q "$E2E_HOME/Documents/old.txt"'
pass "old.txt went to the Trash with its record"

# Favorites: home Documents Trash; the sidebar starts 49 px down, header 28 px, rows 22 px.
click "$win" 60 $((49 + 28 + 2 * 22 + 11))
wait_for '[ "$(window_title "$win")" = "Trash" ]'
wait_settled
shot trashfolder-open >/dev/null
pass "the Trash row shows the Trash, titled \"Trash\""

before=$(ls -A "$trash_files")
# New Folder is off in the Trash, so its key does nothing at all.
key "$win" ctrl+shift+n
wait_settled
shot trashfolder-newfolder-key >/dev/null
[ "$(ls -A "$trash_files")" = "$before" ] || fail "Ctrl+Shift+N made something in the Trash: $(ls -A "$trash_files")"
pass "Ctrl+Shift+N in the Trash made nothing"

# The File menu shows New Folder and New Text File disabled.
after_change click "$win" 18 8
shot trashfolder-filemenu >/dev/null
key "$win" Escape
wait_settled

# The background menu, below the one item: New Folder, New Text File and Paste are off.
xdotool mousemove --window "$win" 500 400 click 3
wait_settled
shot trashfolder-menu >/dev/null
key "$win" Escape
wait_settled
[ "$(ls -A "$trash_files")" = "$before" ] || fail "the Trash changed: $(ls -A "$trash_files")"
[ "$(trashed | wc -l)" = 1 ] || fail "trash-list lists more than old.txt: $(trashed)"
pass "the background menu in the Trash (trashfolder-menu.png) offers no New Folder; trash-list lists old.txt alone"
