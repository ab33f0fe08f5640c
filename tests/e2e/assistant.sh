#!/usr/bin/env bash
# The Assistant tab on a real X server against the scripted chat server: a request typed in
# the tab reaches the server, the step card fills as the tool call runs, the answer renders
# (a heading, a list, a table, links), and Stop ends a run that would never finish on its own.
# Usage: assistant.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Docs"
for name in report.txt notes.md budget.csv; do printf 'x\n' >"$E2E_HOME/Docs/$name"; done
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"tool_calls": [{"id": "c1", "name": "list_directory", "arguments": "{\"path\": \"~/Docs\"}"}], "after_ms": 400},
  {"text": "## Three files\n\nDocs holds **three** files:\n\n- report.txt\n- notes.md\n- budget.csv\n\n| Name | Kind |\n|---|---|\n| report.txt | text |\n\nSee [the guide](https://example.com/guide), not [this](file:///etc/passwd).", "after_ms": 400},
  {"tool_calls": [{"id": "c2", "name": "list_directory", "arguments": "{\"path\": \"~\"}"}]},
  {"hang": true}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$E2E_HOME/Docs"
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_settled

# The side panel's text, read back off the screen (its right-hand 340 pixels).
panel_text() {
    convert "$(shot "$1")" -crop "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))" +repage \
        -resize 200% "$E2E_BASE/panel.png"
    tesseract "$E2E_BASE/panel.png" - 2>/dev/null | tr '\n' ' '
}

# Ask Velto (Ctrl+Shift+K) shows the Assistant tab with its input focused.
key "$win" ctrl+shift+k
wait_settled
panel_text assistant-empty | grep -qi "Organize this folder" || fail "the Assistant tab shows no quick prompts"
pass "Ask Velto shows the Assistant tab with its quick prompts"

type_text "$win" "what is in Docs?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
grep -q "what is in Docs?" "$CHAT_LOG" || fail "the request does not hold the prompt"
pass "the request typed in the tab reached the chat server"

wait_for '[ "$(chat_requests)" -ge 2 ]' 30
sed -n 2p "$CHAT_LOG" | grep -q "report.txt" || fail "the tool's result did not go back to the server"
wait_for 'panel_text assistant-answer | grep -qi "Three files"' 30
text=$(panel_text assistant-answer)
echo "$text" | grep -qi "budget.csv" || fail "the answer's list is not shown: $text"
echo "$text" | grep -qi "See the" || fail "the answer's link text is not shown: $text"
echo "$text" | grep -q '\*\*' && fail "Markdown marks show as text: $text"
pass "the step ran and the answer rendered: $text"

# A run that never ends: the second request hangs after a step; Stop ends it at once.
type_text "$win" "and in my home folder?"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 4 ]' 30
wait_settled 10 || true
shot assistant-running >/dev/null
# Stop stands where Send stood: the right end of the input row, at the bottom of the panel.
click "$win" $((WIDTH - 22)) $((HEIGHT - 24))
wait_for 'panel_text assistant-stopped | grep -qi "Stopped"' 20
pass "Stop ended the run: the transcript says Stopped."

quit_velto "$win"
[ "$(chat_requests)" -eq 4 ] || fail "requests went on after Stop: $(chat_requests)"
pass "no request was made after Stop"
