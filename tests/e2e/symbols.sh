#!/usr/bin/env bash
# The Activity window's symbols on a real X server: a file tagged and one trashed through the
# item menu give two entries (the history file holds them), the Activity window shows them
# (screenshot symbols-activity), the Assistant tab makes its symbols (screenshot
# symbols-assistant), the command palette shows its rows (screenshots symbols-palette and
# symbols-palette-view), and velto never painted the stand-in for a symbol it has no picture of
# (no "no symbol named" line in its output).
# Usage: symbols.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v getfattr >/dev/null 2>&1 || { echo "SKIP: getfattr is not installed"; exit 77; }
start_display

# window_named TITLE: the X id of velto's visible window with exactly this title.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

dir="$E2E_HOME/Projects"
mkdir -p "$dir/inbox"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'beta\n' >"$dir/beta.txt"
printf 'gamma\n' >"$dir/gamma.txt"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_state 'items=4 location=Projects'

# The rows as contextmenu.sh finds them: inbox, alpha.txt, beta.txt, gamma.txt.
row_y() { echo $((78 + 23 * $1)); }
right_click() {
    click "$win" 300 "$(row_y "$1")" 3
    wait_state_gone '^popup=-'
    wait_idle
}
right_click 2
tags_y=$(($(row_y 2) + 416))
xdotool mousemove --window "$win" 360 "$tags_y"
wait_state '^popup="Tags"'
wait_idle
click "$win" 630 "$tags_y"
wait_for '[ "$(getfattr --only-values -n user.xdg.tags "$dir/beta.txt" 2>/dev/null)" = "Red" ]'
right_click 3
click "$win" 360 $(($(row_y 3) + 210))
wait_for '[ ! -e "$dir/gamma.txt" ]'
history=""
wait_for 'history=$(find "$E2E_HOME" -name activity.jsonl 2>/dev/null | head -n 1); [ -n "$history" ] && [ "$(wc -l <"$history")" -ge 2 ]'
pass "tagging and trashing wrote two entries to the history"

key "$win" ctrl+shift+l
wait_for 'window_named Activity >/dev/null'
activity=$(window_named Activity)
xdotool windowfocus --sync "$activity"
wait_idle
wait_settled
shot symbols-activity >/dev/null
key "$activity" Escape
wait_for '! window_named Activity >/dev/null'
pass "the Activity window shows the entries"

# The Assistant tab makes its buttons and quick prompts, each with its symbol.
key "$win" ctrl+shift+k
wait_state '^sidepanel=assistant'
wait_idle
wait_settled
shot symbols-assistant >/dev/null

# The command palette's rows, each with its symbol.
key "$win" ctrl+k
wait_state '^sheet=palette'
wait_idle
shot symbols-palette >/dev/null
type_text "$win" "view"
wait_state 'text="view"'
wait_idle
shot symbols-palette-view >/dev/null
key "$win" Escape
wait_state '^sheet=-'
if grep -q 'no symbol named' "$E2E_BASE/velto.log"; then
    fail "velto painted a stand-in: $(grep 'no symbol named' "$E2E_BASE/velto.log" | head -n 3)"
fi
pass "every symbol velto painted has a picture"
quit_velto "$win"
