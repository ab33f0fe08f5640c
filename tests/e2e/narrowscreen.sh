#!/usr/bin/env bash
# A 1024x640 screen: the list's Size column holds "504 bytes" whole (read back from the
# screen), and the copy of a file with a very long name, stopped from the transfers panel,
# keeps "Stopped copying" (or "Copied", when it ended first) and " to Target" in its title
# while the name loses its middle. Screenshots of both.
# Usage: narrowscreen.sh path/to/velto [screenshot-folder]
E2E_SCREEN=1024x640
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in xclip tesseract; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

dir="$E2E_HOME/Sizes"
dst="$E2E_HOME/Target"
mkdir -p "$dir" "$dst"
head -c 504 /dev/zero >"$dir/notes-504.txt"
head -c 987 /dev/zero >"$dir/draft.txt"
head -c 123456789 /dev/zero >"$dir/archive.bin"
long="holiday-video-2024-family-reunion-at-the-lake-house-final-cut-version-three.mov"
fallocate -l 4G "$dir/$long" 2>/dev/null || truncate -s 4G "$dir/$long"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Sizes — ~/Sizes" ]'
wait_settled
file=$(shot narrowscreen-size-column)
# The list's rows, read alone: a whole screen gives the text recognition more to confuse.
words=$(screen_text "$file" 460x110+212+68)
grep -q '504 bytes' <<<"$words" || fail "the Size column does not read \"504 bytes\": $(grep -i 'byte' <<<"$words" | head -n 3)"
grep -q '987 bytes' <<<"$words" || fail "the Size column does not read \"987 bytes\""
pass "on a 1024x640 screen the Size column shows 504 bytes and 987 bytes whole"

# The panel of transfers: the visible velto window about 400 px wide.
panel_window() {
    local id
    for id in $(velto_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -ge 380 ] && [ "$WIDTH" -le 440 ]; then
            printf '%s %s %s %s\n' "$id" "$X" "$Y" "$WIDTH"
            return 0
        fi
    done
    return 1
}

# Copy the long-named file into Target by pasting it there, then stop it from its row.
printf 'file://%s\n' "$dir/$long" | xclip -selection clipboard -t text/uri-list -i
go_to_folder "$win" "$dst"
wait_for '[ "$(window_title "$win")" = "Target — ~/Target" ]'
key "$win" ctrl+v
wait_for 'panel_window >/dev/null' 20
wait_for '[ -e "$dst/$long" ]' 30
read -r _ px py pw < <(panel_window)
# Stop, the last button of the newest row; a copy that ended first reads "Copied" instead.
xdotool mousemove $((px + pw - 29)) $((py + 80)) click 1
wait_for '[ ! -e "$dst/$long" ] || [ "$(stat -c %s "$dst/$long")" = 4294967296 ]' 60
wait_settled
file=$(shot narrowscreen-stopped-title)
words=$(screen_text "$file" "${pw}x120+${px}+${py}")
grep -Eq 'Stopped copying|Copied' <<<"$words" || fail "the copy's title lost its words: $(head -n 3 <<<"$words")"
grep -q 'to Target' <<<"$words" || fail "the copy's title lost \"to Target\": $(head -n 3 <<<"$words")"
# "Stopped copying" leaves the name room for its first letters and its extension only.
grep -q 'holi' <<<"$words" || fail "the title lost the start of the name: $(head -n 3 <<<"$words")"
pass "the copy's title keeps its verb, the name's start and \"to Target\": $(grep -m 1 'Target' <<<"$words")"
key "$win" Escape
quit_velto "$win"
