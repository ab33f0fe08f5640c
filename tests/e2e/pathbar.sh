#!/usr/bin/env bash
# The path bar and Go to Folder on a real X server: Ctrl+L opens the typed-path field, a
# path typed relative to the pane's folder and Return go there; Ctrl+Shift+G opens the
# sheet, a path that names nothing keeps it open, a file's path opens its folder.
# Usage: pathbar.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/Projects/velto path/inner" "$E2E_HOME/Music"
printf 'x\n' >"$E2E_HOME/Projects/velto path/inner/notes.txt"

start_velto -VeltoFolder "$E2E_HOME/Projects"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle # the first listing paints
shot pathbar-crumbs >/dev/null

# Ctrl+L: the field starts with "~/Projects", selected; a relative path replaces it.
key "$win" ctrl+l
wait_idle
type_text "$win" "velto path/inner"
wait_idle
shot pathbar-typing >/dev/null
key "$win" Return
wait_for '[ "$(window_title "$win")" = "inner — ~/Projects/velto path/inner" ]'
pass "Ctrl+L, a relative path and Return opened $(window_title "$win")"

# Ctrl+Shift+G: the sheet is a second window; a missing path keeps it open.
key "$win" ctrl+shift+g
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
xdotool windowfocus --sync "$sheet"
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "~/no such folder"
xkey Return # the sheet says the path names nothing
wait_idle
shot pathbar-sheet-missing >/dev/null
[ "$(velto_windows | wc -l)" -eq 2 ] || fail "the sheet closed on a path that names nothing"
[ "$(window_title "$win")" = "inner — ~/Projects/velto path/inner" ] || fail "a missing path navigated"
xkey --clearmodifiers ctrl+a
xdotool type --delay 20 "~/Music"
xkey Return
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
wait_for '[ "$(window_title "$win")" = "Music — ~/Music" ]'
wait_idle
shot pathbar-after-sheet >/dev/null
pass "Go to Folder kept a missing path open and then went to $(window_title "$win")"

quit_velto "$win"
