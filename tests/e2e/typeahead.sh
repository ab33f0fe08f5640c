#!/usr/bin/env bash
# The list's keyboard on a real X server: after a click on a row's Size cell, typing a name's
# first letters selects that name; in a folder of one item with nothing selected, Down selects
# it; two files of equal size sorted by size come in name order, the same after the folder is
# shown again; Ctrl+K opens the palette with the recent folders while a folder in the home
# folder cannot be read. What is selected is read back through Copy Path (Ctrl+Alt+C).
# Usage: typeahead.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in xclip tesseract; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

letters="$E2E_HOME/Letters"
one="$E2E_HOME/One"
ties="$E2E_HOME/Ties"
mkdir -p "$letters" "$one" "$ties" "$E2E_HOME/Locked/inside"
head -c 300 /dev/zero >"$letters/apple.txt"
head -c 100 /dev/zero >"$letters/banana.txt"
head -c 200 /dev/zero >"$letters/cherry.txt"
printf 'only\n' >"$one/only.txt"
head -c 900 /dev/zero >"$ties/big.bin"
head -c 400 /dev/zero >"$ties/b-same.txt"
head -c 400 /dev/zero >"$ties/a-same.txt"
head -c 10 /dev/zero >"$ties/c-small.txt"
chmod 000 "$E2E_HOME/Locked"

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }
# Copy Path of the selection, then the clipboard must name $1.
selected_is() {
    printf 'none' | xclip -selection clipboard -i
    key "$win" ctrl+alt+c
    wait_for "[ \"\$(clipboard)\" = \"$1\" ]" 10
}
go_to() {
    go_to_folder "$win" "$1"
    wait_for "[ \"\$(window_title \"\$win\")\" = \"$(basename "$1") — ~/$(basename "$1")\" ]"
    wait_settled
}

start_velto -VeltoFolder "$letters" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Letters — ~/Letters" ]'
wait_settled
# The first row's Size cell in a window of the default size (rows begin under the header;
# Size is right of Date Modified), and a place below the rows.
SIZE_X=612 ROW1_Y=80 BLANK_X=500 BLANK_Y=400
click "$win" "$SIZE_X" "$ROW1_Y"
selected_is "$letters/apple.txt"
type_text "$win" ch
selected_is "$letters/cherry.txt"
shot typeahead-after-size-cell >/dev/null
pass "after a click on a Size cell, typing \"ch\" selected cherry.txt"

# One item, nothing selected: Down selects it.
go_to "$one"
click "$win" "$BLANK_X" "$BLANK_Y"
key "$win" Down
selected_is "$one/only.txt"
pass "in a folder of one item, Down selected it"

# Equal sizes sorted by size come in name order, every time the folder is shown.
go_to "$ties"
key "$win" ctrl+alt+6
wait_settled
for round in 1 2; do
    click "$win" "$BLANK_X" "$BLANK_Y"
    key "$win" Down
    selected_is "$ties/big.bin"
    key "$win" Down
    selected_is "$ties/a-same.txt"
    key "$win" Down
    selected_is "$ties/b-same.txt"
    [ "$round" = 1 ] || break
    shot typeahead-ties >/dev/null
    go_to "$one"
    go_to "$ties"
done
pass "a-same.txt and b-same.txt, equal in size, came in name order both times"

# The palette with an unreadable folder in the home folder: it opens and lists the folders
# visited last (Letters, where it started, was not visited).
after_change key "$win" ctrl+k
words=$(screen_text "$(shot typeahead-palette)" 560x440+316+80) # the palette over the list
grep -q '~/One' <<<"$words" || fail "the palette lists no recent folder One: $(head -c 300 <<<"$words")"
grep -q '~/Ties' <<<"$words" || fail "the palette lists no recent folder Ties"
key "$win" Escape
wait_settled
[ "$(window_title "$win")" = "Ties — ~/Ties" ] || fail "the window title is $(window_title "$win")"
pass "Ctrl+K opened the palette with the recent folders while ~/Locked cannot be read"
chmod 700 "$E2E_HOME/Locked"
quit_velto "$win"
