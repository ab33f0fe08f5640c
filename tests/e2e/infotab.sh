#!/usr/bin/env bash
# The side panel's Info tab on a real X server: the folder shown with its size once counted,
# one selected text file and its AI summary from the scripted chat server (whose request holds
# the file's text), several selected items, and a result list's storage rows; then, with
# reading file contents switched off, Summarize sends nothing and says so.
# Usage: infotab.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
export OMP_THREAD_LIMIT=1
start_display

docs="$E2E_HOME/Docs"
mkdir -p "$docs/Project"
printf 'Quarterly report. Marker KESTREL-4711: revenue rose by twelve percent.\n' >"$docs/report.txt"
setfattr -n user.xdg.origin.url -v "https://example.org/report.txt" "$docs/report.txt"
printf '# Notes\n' >"$docs/notes.md"
printf 'a,b\n1,2\n' >"$docs/budget.csv"
printf 'one\n' >"$docs/Project/one.txt"
printf 'two\n' >"$docs/Project/two.txt"
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"text": "A quarterly report about revenue growth.", "after_ms": 300}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

# The side panel's text read off the screen (its right-hand 340 pixels, below the toolbar).
panel_shot() {
    convert "$(shot "$1")" -crop "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))" +repage \
        -resize 200% "$E2E_BASE/panel.png"
}
panel_text() {
    panel_shot "$1"
    timeout 60 tesseract "$E2E_BASE/panel.png" - 2>/dev/null | tr '\n' ' '
}
# panel_shows SHOT PATTERN: once the screen has settled, whether the panel's text matches;
# reading the screen takes seconds on a loaded machine, so it is tried a few times.
panel_shows() {
    local i
    for ((i = 0; i < 4; i++)); do
        wait_idle 20
        PANEL_TEXT=$(panel_text "$1")
        grep -qiE "$2" <<<"$PANEL_TEXT" && return 0
        sleep 1
    done
    return 1
}
# click_panel_word SHOT WORD: clicks the middle of the first word of the panel that reads WORD.
click_panel_word() {
    local at
    panel_shot "$1"
    at=$(timeout 60 tesseract "$E2E_BASE/panel.png" - tsv 2>/dev/null |
        awk -F'\t' -v w="$2" 'NR > 1 && $12 == w { print int(($7 + $9 / 2) / 2), int(($8 + $10 / 2) / 2); exit }')
    [ -n "$at" ] || fail "no \"$2\" in the panel"
    set -- $at
    click "$win" $((WIDTH - 340 + $1)) $((60 + $2))
}

open_docs() {
    start_velto -VeltoFolder "$docs" -viewMode list
    win=$(wait_window)
    eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
    wait_for '[ "$(window_title "$win")" = "Docs — ~/Docs" ]'
    key "$win" ctrl+i
    wait_idle
}

select_report() {
    # A click below the rows gives the list the keyboard; typing selects by name.
    click "$win" 400 $((HEIGHT - 80))
    type_text "$win" report
    wait_state '^selection=report.txt$'
    panel_shows "$1" "report\.txt" || fail "the Info tab does not show report.txt: $PANEL_TEXT"
}

open_docs
# Nothing selected: the folder shown, counted after a moment (five files, Project's included).
panel_shows info-folder "5 files" || fail "the folder's size and count are not shown: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qi "Kind" || fail "no Kind row: $PANEL_TEXT"
pass "the Info tab describes the folder shown: $PANEL_TEXT"

select_report info-file
echo "$PANEL_TEXT" | grep -qi "Summarize" || fail "no Summarize button: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qi "Where" || fail "no Where row: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qi "example.org" || fail "no From row with the download's address: $PANEL_TEXT"
pass "one selected file: its facts, where it came from and the Summarize button"

click_panel_word info-file Summarize
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
grep -q "KESTREL-4711" "$CHAT_LOG" || fail "the request does not hold the file's text"
panel_shows info-summary "quarterly report about revenue" || fail "the summary is not shown: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qi "Redo" || fail "the button does not read Redo: $PANEL_TEXT"
pass "Summarize sent the file's text and shows the answer"

# The red dot of the tag row tags the file, as the file's attribute shows.
convert "$(shot info-before-tag)" -crop "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))" +repage "$E2E_BASE/dots.png"
convert "$E2E_BASE/dots.png" "txt:$E2E_BASE/dots.txt"
red=$(grep -m1 -i "#FF3B30" "$E2E_BASE/dots.txt" | cut -d: -f1)
[ -n "$red" ] || fail "no red tag dot in the panel"
click "$win" $((WIDTH - 340 + ${red%,*} + 3)) $((60 + ${red#*,} + 5))
wait_for '[ "$(getfattr --only-values -n user.xdg.tags "$docs/report.txt" 2>/dev/null)" = "Red" ]'
wait_idle
shot info-tagged >/dev/null
pass "the red dot tagged report.txt Red (getfattr)"

# Everything selected: four items, the files' total, the kinds and the actions.
key "$win" ctrl+a
wait_state '^selection=([^/]+/){3}[^/]+$'
panel_shows info-multi "4 items" || fail "the selection's count is not shown: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qi "files only" || fail "no files-only total: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qiE "Explain with A[Il1]" || fail "no Explain with AI: $PANEL_TEXT"
pass "several selected items: $PANEL_TEXT"

# A search shows a result list; with nothing selected the Info tab lists its storage places.
click "$win" $((WIDTH - 8 - 100)) 36
type_text "$win" "txt"
key "$win" Return
wait_for '[[ "$(window_title "$win")" == *txt* ]]' 30
panel_shows info-results "This Computer" || fail "no storage row for the results: $PANEL_TEXT"
echo "$PANEL_TEXT" | grep -qiE "[0-9]+ items? ·|[0-9]+ items" || fail "no count in the results' info: $PANEL_TEXT"
pass "the result list's storage places: $PANEL_TEXT"
click_panel_word info-results Computer
wait_idle
shot info-results-filtered >/dev/null
pass "a click on the storage row filters the list (see info-results-filtered.png)"
quit_velto "$win"

# Reading file contents switched off: nothing is read or sent.
sed -i 's/"apiKey": ""/"apiKey": "", "allowReadingContents": false/' "$E2E_HOME/.local/share/Velto/config.json"
grep -q '"allowReadingContents": false' "$E2E_HOME/.local/share/Velto/config.json" || fail "the setting was not written"
before=$(chat_requests)
open_docs
select_report info-file-off
click_panel_word info-file-off Summarize
panel_shows info-reading-off "turned off" || fail "the summary does not say reading is off: $PANEL_TEXT"
[ "$(chat_requests)" -eq "$before" ] || fail "a request was sent with reading switched off"
pass "with reading off, Summarize sends nothing and says so"
quit_velto "$win"
