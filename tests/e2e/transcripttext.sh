#!/usr/bin/env bash
# The assistant's answer as a person handles it, on a real X server against the scripted chat
# server: a drag over part of a paragraph and Ctrl+C put exactly those words on the clipboard
# (read back with xclip); the paragraph wraps while a 300-character code line and a wide table
# keep their lines and scroll sideways inside their boxes (Shift+wheel, End and Home), the
# paragraph staying where it was. Screenshots of each step.
# Usage: transcripttext.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in xclip tesseract python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
# One thread: on a loaded machine the threads of its OpenMP build mostly wait for each other.
export OMP_THREAD_LIMIT=1
start_display

mkdir -p "$E2E_HOME/Docs"
python3 - "$E2E_BASE/replies.json" <<'PY'
import json, sys
paragraph = ("The archive folder holds seventeen photos from the summer trip, and the backup folder "
             "holds the older copies that nobody opened since last spring, so both can stay as they are.")
code = "rsync --archive --verbose"
while len(code) < 300:
    code += " /home/al/Pictures/summer/trip-%02d.jpg" % len(code)
code = code[:300]
table = ("| Name | Kind | Size | Modified | Owner | Permissions | Location | Checksum |\n"
         "|---|---|---|---|---|---|---|---|\n"
         "| trip.jpg | picture | 4 MB | today | al | rw-r--r-- | Pictures | 3fa9c2 |")
text = paragraph + "\n\n```\n" + code + "\n```\n\n" + table
json.dump([{"text": text, "after_ms": 200}], open(sys.argv[1], "w"))
PY
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$E2E_HOME/Docs"
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_idle
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# The side panel (its right-hand 340 pixels) read with word boxes: one line a word,
# "word left top right bottom" in screen pixels.
PANEL_X=$((X + WIDTH - 340)) PANEL_Y=$((Y + 60))
panel_words() {
    convert "$(shot "$1")" -crop "340x$((HEIGHT - 60))+$PANEL_X+$PANEL_Y" +repage -resize 200% "$E2E_BASE/panel.png"
    tesseract "$E2E_BASE/panel.png" - tsv 2>/dev/null | awk -F'\t' -v x="$PANEL_X" -v y="$PANEL_Y" \
        'NR > 1 && $1 == 5 && $12 != "" { printf "%s %d %d %d %d\n", $12, x + $7 / 2, y + $8 / 2, x + ($7 + $9) / 2, y + ($8 + $10) / 2 }'
}
# same_place BOX BOX: whether two word boxes stand at one place (reading is off by a pixel or two).
same_place() {
    [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN {
        split(a, p, " "); split(b, q, " ")
        for (i = 1; i <= 4; i++) if (p[i] - q[i] > 3 || q[i] - p[i] > 3) exit 1 }'
}
# word_box WORDS WORD: the first box of WORD (exactly) as "left top right bottom".
word_box() { awk -v w="$2" '$1 == w { print $2, $3, $4, $5; exit }' <<<"$1"; }

key "$win" ctrl+shift+k
wait_idle
type_text "$win" "what is in my folders?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30

# The answer, read once the screen settles (a few tries: reading takes seconds under load).
for ((i = 0; i < 5; i++)); do
    wait_idle 20
    WORDS=$(panel_words transcripttext-answer)
    [ -n "$(word_box "$WORDS" seventeen)" ] && [ -n "$(word_box "$WORDS" rsync)" ] && break
    sleep 1 # UNAVOIDABLE: text recognition has no event to wait for; a settled screen may still be read wrong
done
start=$(word_box "$WORDS" seventeen) end=$(word_box "$WORDS" trip,) code=$(word_box "$WORDS" rsync)
[ -n "$start" ] && [ -n "$end" ] && [ -n "$code" ] \
    || fail "the answer's paragraph and code are not on the screen: $(awk '{ printf "%s ", $1 }' <<<"$WORDS")"
read -r s_left s_top _ s_bottom <<<"$start"
read -r _ e_top e_right e_bottom <<<"$end"
read -r c_left c_top _ c_bottom <<<"$code"
# Where the paragraph stands: its first unselected word, the one later checks look for.
archive=$(word_box "$WORDS" archive)
[ -n "$archive" ] || fail "the paragraph's first line is not on the screen"
spring=$(word_box "$WORDS" spring,)
[ -n "$spring" ] || fail "the paragraph's last line is not on the screen"
# Wrapped: the paragraph runs over several lines inside the panel.
[ "$(cut -d' ' -f2 <<<"$spring")" -gt "$s_bottom" ] || fail "the paragraph did not wrap"
[ "$(cut -d' ' -f3 <<<"$spring")" -le $((X + WIDTH)) ] || fail "the paragraph runs out of the panel"
# Not wrapped: the code line's end is out of view, no second line of it shows.
below=$(awk -v b="$c_bottom" '$1 ~ /home\/al/ && $3 > b + 3' <<<"$WORDS")
[ -z "$below" ] || fail "the code line wrapped: $below"
grep -q "Checksum" <<<"$WORDS" && fail "the wide table's last column shows without scrolling"
pass "the paragraph wraps over several lines; the code line and the table keep theirs"

# Drag from the first letter of "seventeen" to the last of "trip,", then Ctrl+C.
xdotool mousemove $((s_left + 1)) $(((s_top + s_bottom) / 2)) mousedown 1
xdotool mousemove $((s_left + 20)) $(((s_top + s_bottom) / 2))
xdotool mousemove $((e_right - 8)) $(((e_top + e_bottom) / 2))
xdotool mousemove $((e_right - 2)) $(((e_top + e_bottom) / 2)) mouseup 1
key "$win" ctrl+c
wait_for '[ "$(clipboard)" = "seventeen photos from the summer trip" ]' 5
[ "$(clipboard)" = "seventeen photos from the summer trip" ] || fail "the clipboard holds: '$(clipboard)'"
shot transcripttext-selected >/dev/null
pass "a drag over part of the paragraph and Ctrl+C copied exactly: $(clipboard)"

# Shift+wheel over the code line moves it sideways; the paragraph stays put.
code_row() { convert "$1" -crop "330x$((c_bottom - c_top + 4))+$PANEL_X+$((c_top - 2))" +repage ppm:- | md5sum; }
before_code=$(code_row "$(shot transcripttext-before-scroll)")
xdotool mousemove $((c_left + 40)) $(((c_top + c_bottom) / 2)) keydown shift click 5 click 5 click 5 keyup shift
wait_idle
WORDS=$(panel_words transcripttext-code-scrolled)
[ -z "$(word_box "$WORDS" rsync)" ] || fail "the code line did not move sideways"
same_place "$(word_box "$WORDS" archive)" "$archive" || fail "the paragraph moved: $(word_box "$WORDS" archive) (was $archive)"
after_code=$(code_row "$SHOTS/transcripttext-code-scrolled.png")
[ "$before_code" != "$after_code" ] || fail "the code box looks the same"
pass "Shift+wheel moved the code line sideways; the paragraph stayed where it was"

# The keys move the box last clicked: Home brings the code line's start back.
xdotool mousemove $((c_left + 40)) $(((c_top + c_bottom) / 2)) click 1
sent 1
key "$win" Home
wait_idle
WORDS=$(panel_words transcripttext-code-home)
[ -n "$(word_box "$WORDS" rsync)" ] || fail "Home did not bring the code line's start back"
pass "Home scrolled the code box back to its start"

# The table: End shows its last column.
name=$(word_box "$WORDS" Name)
[ -n "$name" ] || fail "the table's header is not on the screen"
read -r n_left n_top _ n_bottom <<<"$name"
xdotool mousemove $((n_left + 10)) $(((n_top + n_bottom) / 2)) click 1
sent 1
key "$win" End
wait_idle
WORDS=$(panel_words transcripttext-table-end)
grep -q "Checksum" <<<"$WORDS" || fail "End did not bring the table's last column into view"
same_place "$(word_box "$WORDS" archive)" "$archive" || fail "the paragraph moved with the table"
pass "End scrolled the wide table to its last column"

quit_velto "$win"
