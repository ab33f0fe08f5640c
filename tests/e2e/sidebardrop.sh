#!/usr/bin/env bash
# Dragging onto the sidebar and walking it with the keyboard, on a real X server. A folder
# dragged out of the list with the mouse (xdotool: press, move, release) lights no row while
# it hovers over the row of the folder that already holds it (a note says why) and lights the
# Downloads row under the pointer; released there it moves into ~/Downloads. Then the sidebar
# takes the keyboard: Down walks the rows (the focused one framed in the highlight colour) and
# Return opens one. Disk, titles and screenshots checked.
# Usage: sidebardrop.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/Documents/Project" "$E2E_HOME/Downloads" "$E2E_HOME/Music"
printf 'plan\n' >"$E2E_HOME/Documents/Project/plan.txt"

start_velto -VeltoFolder "$E2E_HOME/Documents" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
wait_settled

# The sidebar starts 49 px from the window's top; headers are 28 px high and rows 22 px.
# Favorites: home Documents Downloads Music Trash. row_y HEADERS ROWS: that row's middle.
row_y() { echo $((49 + $1 * 28 + $2 * 22 + 11)); }
x=60
# The list's first row (Project) is 80 px down, 400 px in.
xdotool mousemove --window "$win" 400 80
wait_settled
xdotool mousedown 1
for step in 390 370 330 280 220 160 110 80 "$x"; do
    xdotool mousemove --window "$win" "$step" 85
done
# Over the Documents row: the folder already lies there, so nothing more lights up (the row
# stays drawn as the pane's own) and a note beside the pointer says why.
for y in 120 "$(row_y 1 1)"; do
    xdotool mousemove --window "$win" "$x" "$y"
done
wait_settled
over_documents=$(shot sidebardrop-refused)
# Over Recents, a row that takes no files: nothing lit there either.
xdotool mousemove --window "$win" "$x" "$(row_y 2 5)"
wait_settled
over_recents=$(shot sidebardrop-norow)
# Over Downloads: its row is lit in the highlight colour (blue over grey in this style).
xdotool mousemove --window "$win" "$x" "$(($(row_y 1 2) - 3))"
xdotool mousemove --window "$win" "$x" "$(row_y 1 2)"
wait_settled
over_downloads=$(shot sidebardrop-highlight)
blue() { convert "$1" -format "%[fx:int(255*p{$2,$3}.b - 255*p{$2,$3}.r)]" info:; }
[ "$(blue "$over_downloads" 150 "$(row_y 1 2)")" -gt 80 ] || fail "the Downloads row is not lit during the drag"
[ "$(blue "$over_recents" 150 "$(row_y 2 5)")" -lt 20 ] || fail "the Recents row was lit, though it takes no files"
[ "$(blue "$over_documents" 150 "$(row_y 1 2)")" -lt 20 ] || fail "a row was lit while hovering Documents, where the folder already is"
[ "$(blue "$over_downloads" 150 "$(row_y 1 3)")" -lt 20 ] || fail "the Music row is lit too"
xdotool mouseup 1
wait_for '[ -f "$E2E_HOME/Downloads/Project/plan.txt" ] && [ ! -e "$E2E_HOME/Documents/Project" ]'
pass "a folder dragged onto the lit Downloads row moved there (sidebardrop-highlight.png; sidebardrop-refused.png shows the refusal)"
wait_settled

# The keyboard: a click on the shown row gives the sidebar the focus and opens nothing.
click "$win" "$x" "$(row_y 1 1)"
wait_settled
key "$win" Down
key "$win" Down
wait_settled
focused=$(shot sidebardrop-keyboard)
[ "$(window_title "$win")" = "Documents — ~/Documents" ] || fail "walking the sidebar changed the folder"
key "$win" Return
wait_for '[ "$(window_title "$win")" = "Music — ~/Music" ]'
pass "Down, Down and Return in the sidebar opened Music (sidebardrop-keyboard.png: the focused row framed)"
key "$win" Up
key "$win" Up
key "$win" Return
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
pass "Up, Up and Return went back to Documents"
