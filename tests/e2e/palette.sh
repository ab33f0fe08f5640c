#!/usr/bin/env bash
# The command palette on a real X server: Ctrl+K opens it over the window, typing a folder's
# name and Return goes there, typing a command's name and Return runs it ("New folder"
# makes "untitled folder"), a file's name and Return selects it. While it is open the
# window's keys do nothing (Delete leaves the selected file alone); after Escape, F2 renames
# the file and Delete moves it to the Trash again. A click on the backdrop closes it too.
# Usage: palette.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Work"
mkdir -p "$dir/Projects" "$dir/Reports"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'beta\n' >"$dir/beta.txt"
trash_files="$E2E_HOME/.local/share/Trash/files"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
wait_state 'items=4 location=Work'

key "$win" ctrl+k
wait_state '^sheet=palette'
wait_idle
shot palette-open >/dev/null
pass "Ctrl+K opened the palette (palette-open.png: commands and the placeholder naming Work)"

type_text "$win" "Proj"
wait_state 'text="Proj"'
wait_idle
shot palette-typed >/dev/null
key "$win" Return
wait_for '[ "$(window_title "$win")" = "Projects — ~/Work/Projects" ]'
pass "typing a folder's name and Return went to it"

key "$win" ctrl+k
wait_state '^sheet=palette'
type_text "$win" "new folder"
wait_state 'text="new folder"'
wait_idle
shot palette-command >/dev/null
key "$win" Return
wait_for '[ -d "$dir/Projects/untitled folder" ]'
pass "typing \"new folder\" and Return made a folder"
# The new folder's name is being edited: Escape leaves it as it is.
wait_state '^renaming=untitled folder'
key "$win" Escape
wait_state '^renaming=-'

key "$win" alt+Up
wait_for '[ "$(window_title "$win")" = "Work — ~/Work" ]'
wait_state 'items=4 location=Work'

# A file's row selects it.
key "$win" ctrl+k
wait_state '^sheet=palette'
type_text "$win" "alpha.t"
wait_state 'text="alpha.t"'
wait_idle
key "$win" Return
wait_state '^selection=alpha.txt$'
wait_state '^sheet=-'
wait_idle
shot palette-selected >/dev/null

# While the palette is open the window's keys are the field's.
key "$win" ctrl+k
wait_state '^sheet=palette'
key "$win" Delete
key "$win" F2
wait_idle
shot palette-inert >/dev/null
[ -e "$dir/alpha.txt" ] || fail "Delete moved the file to the Trash while the palette was open"
key "$win" Escape
wait_state '^sheet=-'
wait_idle
[ -e "$dir/alpha.txt" ] || fail "the file went while the palette was open"
pass "Delete and F2 did nothing while the palette was open; Escape closed it"

key "$win" F2
wait_state '^renaming=alpha.txt'
key "$win" ctrl+a
type_text "$win" "gamma.txt"
key "$win" Return
wait_for '[ -e "$dir/gamma.txt" ] && [ ! -e "$dir/alpha.txt" ]'
pass "F2 renamed the selected file after the palette closed"

wait_state '^selection=gamma.txt$'
wait_state '^renaming=-'
key "$win" Delete
wait_for '[ ! -e "$dir/gamma.txt" ] && [ -e "$trash_files/gamma.txt" ]'
pass "Delete moved it to the Trash"

# A click on the backdrop closes the palette; the keys come back with it.
key "$win" ctrl+k
wait_state '^sheet=palette'
wait_idle
click "$win" 40 600
wait_state '^sheet=-'
wait_idle
shot palette-clicked-away >/dev/null
key "$win" ctrl+k
wait_state '^sheet=palette'
type_text "$win" "beta.t"
wait_state 'text="beta.t"'
wait_idle
key "$win" Return
wait_state '^selection=beta.txt$'
wait_idle
key "$win" Delete
wait_for '[ ! -e "$dir/beta.txt" ] && [ -e "$trash_files/beta.txt" ]'
pass "a click outside closed the palette, and the next one selected beta.txt for Delete"
quit_velto "$win"
