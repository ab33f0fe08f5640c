#!/usr/bin/env bash
# The Assistant tab on a real X server against the scripted chat server: a request typed in
# the tab reaches the server, the step card fills as the tool call runs, the answer renders
# (a heading, a list, a table, links) under the to-do card and the run of four steps folded to
# one line, and Stop ends a run that would never finish on its own.
# Usage: assistant.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
# One thread: on a loaded machine the threads of its OpenMP build mostly wait for each other.
export OMP_THREAD_LIMIT=1
start_display

mkdir -p "$E2E_HOME/Docs"
for name in report.txt notes.md budget.csv; do printf 'x\n' >"$E2E_HOME/Docs/$name"; done
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"tool_calls": [{"id": "t1", "name": "set_todos", "arguments": "{\"items\": [{\"title\": \"Look through Docs\", \"status\": \"completed\"}, {\"title\": \"Sum it up\", \"status\": \"pending\"}]}"},
                  {"id": "c1", "name": "list_directory", "arguments": "{\"path\": \"~/Docs\"}"},
                  {"id": "c2", "name": "read_file", "arguments": "{\"path\": \"~/Docs/report.txt\"}"},
                  {"id": "c3", "name": "read_file", "arguments": "{\"path\": \"~/Docs/notes.md\"}"},
                  {"id": "c4", "name": "read_file", "arguments": "{\"path\": \"~/Docs/budget.csv\"}"}], "after_ms": 400},
  {"text": "## Three files\n\nDocs holds **three** files:\n\n- report.txt\n- notes.md\n- budget.csv\n\n| Name | Kind |\n|---|---|\n| report.txt | text |\n\nSee [the guide](https://example.com/guide), not [this](file:///etc/passwd).", "after_ms": 400},
  {"tool_calls": [{"id": "c5", "name": "list_directory", "arguments": "{\"path\": \"~\"}"}]},
  {"hang": true}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$E2E_HOME/Docs"
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_idle

# The side panel's text, read back off the screen (its right-hand 340 pixels).
panel_text() {
    convert "$(shot "$1")" -crop "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))" +repage \
        -resize 200% "$E2E_BASE/panel.png"
    tesseract "$E2E_BASE/panel.png" - 2>/dev/null | tr '\n' ' '
}

# panel_shows SHOT PATTERN: once the screen has settled, whether the panel's text matches;
# reading the screen takes seconds on a loaded machine, so it is tried a few times, not polled.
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

# Ask Velto (Ctrl+Shift+K) shows the Assistant tab with its input focused.
key "$win" ctrl+shift+k
wait_state '^sidepanel=assistant'
panel_shows assistant-empty "Organize this folder" || fail "the Assistant tab shows no quick prompts: $PANEL_TEXT"
pass "Ask Velto shows the Assistant tab with its quick prompts"

type_text "$win" "what is in Docs?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
grep -q "what is in Docs?" "$CHAT_LOG" || fail "the request does not hold the prompt"
pass "the request typed in the tab reached the chat server"

wait_for '[ "$(chat_requests)" -ge 2 ]' 30
sed -n 2p "$CHAT_LOG" | grep -q "report.txt" || fail "the tool's result did not go back to the server"
wait_state 'Three files' 30
wait_state '\[running=false\]' 30
panel_shows assistant-answer "Three files" || fail "the answer is not shown: $PANEL_TEXT"
text=$PANEL_TEXT
echo "$text" | grep -qi "budget.csv" || fail "the answer's list is not shown: $text"
echo "$text" | grep -qi "See the" || fail "the answer's link text is not shown: $text"
echo "$text" | grep -q '\*\*' && fail "Markdown marks show as text: $text"
echo "$text" | grep -qiE "4 ?steps" || fail "the finished run of four steps is not folded: $text"
echo "$text" | grep -qi "To-do" || fail "no to-do card: $text"
pass "the steps ran, folded, and the answer rendered: $text"

# A run that never ends: the second request hangs after a step; Stop ends it at once.
type_text "$win" "and in my home folder?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 4 ]' 30
# The thinking row pulses while the run waits, so the screen never settles: a plain picture.
shot assistant-running >/dev/null
# Stop stands where Send stood: the right end of the input row, at the bottom of the panel.
click "$win" $((WIDTH - 22)) $((HEIGHT - 24))
wait_state '\[running=false\]' 30
panel_shows assistant-stopped "Stopped" || fail "the run did not stop: $PANEL_TEXT"
pass "Stop ended the run: the transcript says Stopped."

# Escape in the field gives the keys back to the list (the window shows Docs): typing picks
# report.txt, Delete trashes it.
click "$win" $((WIDTH - 150)) $((HEIGHT - 24))
type_text "$win" "zz"
key "$win" Escape
type_text "$win" "report"
key "$win" Delete
wait_for '[ ! -e "$E2E_HOME/Docs/report.txt" ]' 20
[ -e "$E2E_HOME/Docs/notes.md" ] || fail "Delete took another file"
pass "Escape in the Assistant field gave the keys back to the list: Delete trashed the picked file"

quit_velto "$win"
[ "$(chat_requests)" -eq 4 ] || fail "requests went on after Stop: $(chat_requests)"
pass "no request was made after Stop"
