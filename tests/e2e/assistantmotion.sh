#!/usr/bin/env bash
# The assistant's symbols and motion on a real X server against the scripted chat server: a
# run of four different tools folds to one line, opens with a click and shows four different
# symbols at the ends of its rows, and folds again; the answer card's Close sends it away and
# leaves nothing of it on the screen.
# Usage: assistantmotion.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
export OMP_THREAD_LIMIT=1
start_display

mkdir -p "$E2E_HOME/Docs"
for name in report.txt notes.md budget.csv; do printf 'x\n' >"$E2E_HOME/Docs/$name"; done
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"tool_calls": [{"id": "c1", "name": "list_directory", "arguments": "{\"path\": \"~/Docs\"}"},
                  {"id": "c2", "name": "search_files", "arguments": "{\"query\": \"budget\"}"},
                  {"id": "c3", "name": "read_file", "arguments": "{\"path\": \"~/Docs/report.txt\"}"},
                  {"id": "c4", "name": "file_info", "arguments": "{\"path\": \"~/Docs/budget.csv\"}"}]},
  {"text": "Docs holds three files."},
  {"text": "They are a text file, a note and a spreadsheet."}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$E2E_HOME/Docs"
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_settled

# The side panel: its right-hand 340 pixels below the toolbar, read at twice the size.
PANEL_LEFT=$((X + WIDTH - 340)) PANEL_TOP=$((Y + 60))
panel_ocr() {
    convert "$1" -crop "340x$((HEIGHT - 60))+$PANEL_LEFT+$PANEL_TOP" +repage -resize 200% "$E2E_BASE/panel.png"
    tesseract "$E2E_BASE/panel.png" - "${@:2}" 2>/dev/null
}
# panel_shows SHOT PATTERN: once the screen has settled, whether the panel's text matches.
panel_shows() {
    local i
    for ((i = 0; i < 4; i++)); do
        wait_settled 20
        PANEL_TEXT=$(panel_ocr "$(shot "$1")" | tr '\n' ' ')
        grep -qiE "$2" <<<"$PANEL_TEXT" && return 0
        sleep 1 # UNAVOIDABLE: text recognition has no event to wait for; a settled screen may still be read wrong
    done
    return 1
}
# word_at SHOT WORD: "x y h" of each occurrence of the word on the screen, top to bottom (its
# left edge, its vertical centre, its height), read from the panel.
word_at() {
    panel_ocr "$1" tsv | awk -F'\t' -v w="$2" -v l="$PANEL_LEFT" -v t="$PANEL_TOP" \
        'NR > 1 && tolower($12) ~ tolower(w) { printf "%d %d %d\n", l + $7 / 2, t + ($8 + $10 / 2) / 2, $10 / 2 }'
}

key "$win" ctrl+shift+k
wait_state '^sidepanel=assistant'
panel_shows motion-empty "Organize this folder" || fail "the Assistant tab shows no quick prompts: $PANEL_TEXT"
shot motion-quick-prompts >/dev/null
type_text "$win" "what is in Docs?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 2 ]' 30
wait_state '\[running=false\]' 30
panel_shows motion-folded "4 ?steps" || fail "the run of four steps is not folded: $PANEL_TEXT"
grep -qi "Checking" <<<"$PANEL_TEXT" && fail "a folded card shows its rows: $PANEL_TEXT"
pass "the run of four steps folded to one line"

# A click on the header opens the card; the screen settles once the spring has come to rest.
read -r hx hy _ <<<"$(word_at "$SHOTS/motion-folded.png" steps | head -n 1)"
[ -n "${hx:-}" ] || fail "no header found"
after_change click "$win" $((hx - X)) $((hy - Y))
panel_shows motion-open "Checking" || fail "the card did not open: $PANEL_TEXT"
for label in "Looking in" "Searching for" "Reading"; do
    grep -qi "$label" <<<"$PANEL_TEXT" || fail "the open card lacks \"$label\": $PANEL_TEXT"
done
pass "a click opened the card: $PANEL_TEXT"

# Each row ends in its tool's symbol: the four pictures, cut to what they cover, all differ.
symbols=()
for label in Looking Searching Reading Checking; do
    # The row, below the header's preview of the same words.
    read -r _ y h <<<"$(word_at "$SHOTS/motion-open.png" "$label" | tail -n 1)"
    [ -n "${y:-}" ] || fail "no row \"$label\" found"
    # The symbol stands 22 to 32 pixels left of the panel's right edge (the card's border is at 12).
    convert "$SHOTS/motion-open.png" -crop "16x$((h + 12))+$((X + WIDTH - 36))+$((y - h / 2 - 6))" +repage \
        -fuzz 8% -trim +repage "$SHOTS/motion-symbol-$label.png"
    symbols+=("$SHOTS/motion-symbol-$label.png")
done
for ((i = 0; i < 4; i++)); do
    for ((j = i + 1; j < 4; j++)); do
        a=${symbols[i]} b=${symbols[j]}
        if [ "$(identify -format '%wx%h' "$a")" = "$(identify -format '%wx%h' "$b")" ] \
            && [ "$(pixels_changed "$a" "$b")" -eq 0 ]; then
            fail "two rows show the same symbol: $(basename "$a") and $(basename "$b")"
        fi
    done
done
pass "the four steps show four different symbols"

read -r hx hy _ <<<"$(word_at "$SHOTS/motion-open.png" steps | head -n 1)"
after_change click "$win" $((hx - X)) $((hy - Y))
panel_shows motion-folded-again "4 ?steps" || fail "the card did not fold again: $PANEL_TEXT"
grep -qi "Checking" <<<"$PANEL_TEXT" && fail "the card kept its rows: $PANEL_TEXT"
pass "a second click folded the card"

# The answer card: asked in the search field, it rises over the bottom of the pane.
# The screen without the card: Return clears the filter the typed question set.
wait_settled
screen_grab "$E2E_BASE/no-card.png"
click "$win" $((WIDTH - 108)) 36
type_text "$win" "what kind of files are these?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 3 ]' 30
wait_settled
shot motion-card >/dev/null
# Where the card stands: what differs from before, below the toolbar and left of the panel.
box=$(convert "$E2E_BASE/no-card.png" "$SHOTS/motion-card.png" -compose difference -composite \
    -crop "$((WIDTH - 360))x$((HEIGHT - 120))+$X+$((Y + 120))" +repage -threshold 4% -format '%@' info:)
[[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "no card on the screen ($box)"
cw=${BASH_REMATCH[1]} ch=${BASH_REMATCH[2]} cx=$((X + BASH_REMATCH[3])) cy=$((Y + 120 + BASH_REMATCH[4]))
[ "$ch" -gt 60 ] || fail "the card is too small to be one: $box"
pass "the answer card came up: ${cw}x${ch} at $cx,$cy"

# Close stands at the top right of the card (inside its 14-pixel margin and the shadow's spread).
click "$win" $((cx + cw - 14 - 12 - X)) $((cy + 14 + 12 - Y))
shot motion-card-leaving >/dev/null
wait_settled
shot motion-card-closed >/dev/null
convert "$E2E_BASE/no-card.png" -crop "${cw}x${ch}+$cx+$cy" +repage "$E2E_BASE/region-before.png"
convert "$SHOTS/motion-card-closed.png" -crop "${cw}x${ch}+$cx+$cy" +repage "$E2E_BASE/region-after.png"
left=$(pixels_changed "$E2E_BASE/region-before.png" "$E2E_BASE/region-after.png")
[ "$left" -le "$E2E_STILL_PIXELS" ] || fail "the card left $left pixels behind (motion-card-closed.png)"
pass "Close took the card away and nothing of it stayed on the screen"

quit_velto "$win"
