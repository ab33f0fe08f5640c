#!/usr/bin/env bash
# The search field and the audio preview on a real X server, without a sound device: a filter
# that hides every item goes with one Escape (the list and its count come back), and the
# preview of a 5-second sound shows 0:05 as its length. The words are read from the screen.
# Usage: searchescape.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in tesseract ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

dir="$E2E_HOME/Sounds"
mkdir -p "$dir"
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=5" "$dir/tone.wav" || fail "ffmpeg made no sound"
printf 'a\n' >"$dir/alpha.txt"
printf 'b\n' >"$dir/beta.txt"


# The status bar's right end in a window of the default size at the screen's top left.
STATUS=300x30+660+690
start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Sounds — ~/Sounds" ]'
wait_settled
words=$(screen_text "$(shot searchescape-before)" "$STATUS")
grep -q '3 items' <<<"$words" || fail "the status bar does not read 3 items"

# Into the search field (the toolbar's right end in a window of the default size): a filter
# no name holds hides every item.
SEARCH_X=1060 SEARCH_Y=34 BLANK_X=500 BLANK_Y=400
click "$win" "$SEARCH_X" "$SEARCH_Y"
type_text "$win" zzzq
wait_settled
words=$(screen_text "$(shot searchescape-filtered)" "$STATUS")
grep -q '0 items' <<<"$words" || fail "the filter did not hide the items"
key "$win" Escape
wait_settled
after=$(shot searchescape-after-escape)
words=$(screen_text "$after" "$STATUS")
grep -q '3 items' <<<"$words" || fail "one Escape left the filter: $(grep -i 'item' <<<"$words" | head -n 2)"
! grep -q 'zzzq' <<<"$(screen_text "$after" 400x40+900+15)" || fail "the search field still holds the filter"
pass "one Escape in the search field cleared the filter: 3 items again"

# The preview of the sound: no device here, and its length read from the file.
panel_title() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 0
}
click "$win" "$BLANK_X" "$BLANK_Y"
type_text "$win" tone
key "$win" space
wait_for '[ -n "$(panel_title tone.wav)" ]'
wait_settled
eval "$(xdotool getwindowgeometry --shell "$(panel_title tone.wav)")"
words=$(screen_text "$(shot searchescape-audio-preview)" "${WIDTH}x${HEIGHT}+${X}+${Y}")
grep -q '0:05' <<<"$words" || fail "the preview does not give 0:05: $(grep ':' <<<"$words" | head -n 3)"
pass "the preview of a 5 s sound without a sound device reads 0:05"
key "$(panel_title tone.wav)" Escape
quit_velto "$win"
