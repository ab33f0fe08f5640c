#!/usr/bin/env bash
# A selection the filter partly hides, on a real X server: five files of 8 bytes selected, a
# filter that shows two of them; the status bar counts the two and the Info tab totals them, Delete trashes only
# those two (the disk and trash-list show it), and clearing the filter shows the other three
# still selected. Screenshots: filtersel-all, filtersel-filtered, filtersel-cleared.
# Usage: filterselection.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in tesseract trash-list; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
export OMP_THREAD_LIMIT=1
start_display

dir="$E2E_HOME/Fruit"
mkdir -p "$dir"
for name in apple-1 apple-2 berry-1 berry-2 berry-3; do printf '%s\n' "$name" >"$dir/$name.txt"; done

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_for '[ "$(window_title "$win")" = "Fruit — ~/Fruit" ]'
key "$win" ctrl+i
wait_idle

# The side panel (its right-hand 340 pixels, below the toolbar) and the status bar (the
# bottom of the window between the sidebar and the panel), read off the screen.
read_region() {
    convert "$1" -crop "$2" +repage -resize 200% "$E2E_BASE/region.png"
    timeout 60 tesseract "$E2E_BASE/region.png" - --psm 6 2>/dev/null | tr '\n' ' '
}
# screen_shows SHOT PATTERN: once the screen has settled, whether the panel or the status bar
# reads PATTERN; reading takes seconds on a loaded machine, so it is tried a few times.
screen_shows() {
    local i picture
    for ((i = 0; i < 4; i++)); do
        wait_idle 20
        picture=$(shot "$1")
        PANEL_TEXT=$(read_region "$picture" "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))")
        STATUS_TEXT=$(read_region "$picture" "$((WIDTH - 210 - 340))x60+$((X + 210))+$((Y + HEIGHT - 60))")
        grep -qiE "$2" <<<"$PANEL_TEXT $STATUS_TEXT" && return 0
        sleep 1
    done
    return 1
}

# Everything selected.
click "$win" 400 $((HEIGHT - 80))
key "$win" ctrl+a
wait_state '^selection=([^/]+/){4}[^/]+$'
screen_shows filtersel-all "[5S] of [5S] selected" || fail "five files are not counted: $STATUS_TEXT"
grep -qi "40 bytes" <<<"$PANEL_TEXT" || fail "the Info tab does not total five files: $PANEL_TEXT"
pass "five selected: $STATUS_TEXT"

# The filter shows two of them: only those two are counted and described.
click "$win" $((WIDTH - 8 - 100)) 36
type_text "$win" "apple"
wait_state 'text="apple"'
screen_shows filtersel-filtered "2 of 2 selected" || fail "the status bar counts hidden items: $STATUS_TEXT"
# The suggestions under the search field cover the panel's count; its total shows.
grep -qi "16 bytes" <<<"$PANEL_TEXT" || fail "the Info tab describes hidden items: $PANEL_TEXT"
pass "with the filter: $STATUS_TEXT; the Info tab totals the two files (16 bytes)"

# The keyboard back in the list without changing the selection: a right-click on a selected
# row keeps it, Escape closes the menu. Then Delete.
click "$win" 300 78 3
wait_idle
xkey --clearmodifiers Escape
wait_idle
xkey --clearmodifiers Delete
wait_for '[ ! -e "$dir/apple-1.txt" ] && [ ! -e "$dir/apple-2.txt" ]'
wait_idle
for name in berry-1 berry-2 berry-3; do
    [ -e "$dir/$name.txt" ] || fail "$name.txt, hidden by the filter, was trashed too"
done
trashed=$(env HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" trash-list 2>/dev/null)
[ "$(grep -c "$dir/" <<<"$trashed")" -eq 2 ] || fail "trash-list does not show exactly the two: $trashed"
pass "Delete trashed only the two shown files (trash-list: $(tr '\n' ';' <<<"$trashed"))"

# The filter cleared: the three hidden ones are still selected.
click "$win" $((WIDTH - 8 - 100)) 36
key "$win" ctrl+a BackSpace
wait_state 'text=""'
screen_shows filtersel-cleared "3 of 3 selected" || fail "the hidden files lost their selection: $STATUS_TEXT"
pass "the filter cleared: $STATUS_TEXT"
quit_velto "$win"
