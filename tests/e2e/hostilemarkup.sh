#!/usr/bin/env bash
# Markup from the chat server on a real X server: Test Connection's answer and a plan's
# summary hold <img src="/dev/zero"> and bold tags. Each is shown as written (read back off a
# screenshot when text recognition is at hand), the window keeps answering and velto's memory
# stays small; taken for HTML, the picture would be read until memory ran out.
# Usage: hostilemarkup.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

inbox="$E2E_HOME/Inbox"
mkdir -p "$inbox"
printf 'notes\n' >"$inbox/notes.txt"
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"text": "<img src=\"/dev/zero\"><b>pong</b>"},
  {"tool_calls": [{"id": "p1", "name": "propose_plan", "arguments": "{\"summary\": \"<img src=\\\"/dev/zero\\\"><b>Tidy</b> the Inbox\", \"operations\": [{\"op\": \"rename\", \"path\": \"~/Inbox/notes.txt\", \"new_name\": \"Meeting notes.txt\"}]}"}]},
  {"text": "Left as it was."}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$inbox"
win=$(wait_window)
wait_idle

window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}
# The resident memory of velto in MB: the picture read from /dev/zero would take gigabytes.
memory_mb() { echo $(($(ps -o rss= -p "$VELTO_PID") / 1024)); }
small_memory() {
    local used
    used=$(memory_mb)
    [ "$used" -lt 1000 ] || fail "velto holds $used MB after $1"
}
# read_back PICTURE: the words in a picture, enlarged for text recognition.
read_back() {
    convert "$1" -resize 300% "$E2E_BASE/read-big.png"
    tesseract "$E2E_BASE/read-big.png" - 2>/dev/null | tr '\n' ' '
}
ocr=false
if command -v tesseract >/dev/null 2>&1; then
    export OMP_THREAD_LIMIT=1
    ocr=true
fi

# Test Connection: the server answers with the markup.
key "$win" ctrl+comma
wait_for 'window_named Settings >/dev/null'
settings=$(window_named Settings)
xdotool windowmove "$settings" 40 40
xdotool windowfocus --sync "$settings"
wait_idle
click "$settings" 30 38 # the AI tab
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"'
wait_idle
click "$settings" 75 460 # Test Connection
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
# The window answers: a tab switch is made and seen.
click "$settings" 120 38
wait_for 'grep -q "^settingsTab=general" "$E2E_CONF"' 10
click "$settings" 30 38
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"' 10
wait_idle
small_memory "Test Connection"
shot hostilemarkup-test-connection >/dev/null
pass "the window kept answering after the server's answer with a picture of /dev/zero ($(memory_mb) MB)"
if $ocr; then
    eval "$(xdotool getwindowgeometry --shell "$settings")" # X Y WIDTH HEIGHT
    import -display "$E2E_DISPLAY" -window root -crop "420x40+$((X + 120))+$((Y + 440))" +repage "$E2E_BASE/line.png"
    text=$(read_back "$E2E_BASE/line.png")
    grep -qF "dev/zero" <<<"$text" && grep -qF "pong</b>" <<<"$text" \
        || fail "the result line does not read as the server wrote it: $text"
    pass "the result line reads as written: $text"
fi
key "$settings" Escape
wait_for '! window_named Settings >/dev/null'

# A plan whose summary holds the markup.
xdotool windowfocus --sync "$win"
key "$win" ctrl+shift+k
wait_idle
type_text "$win" "tidy up my inbox"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 2 ]' 30
wait_for 'window_named "Review Velto'"'"'s plan" >/dev/null' 30
sheet=$(window_named "Review Velto's plan")
wait_idle
small_memory "the plan's summary"
shot hostilemarkup-plan >/dev/null
pass "the plan sheet came up with the summary's picture of /dev/zero ($(memory_mb) MB)"
if $ocr; then
    import -display "$E2E_DISPLAY" -window "$sheet" "$E2E_BASE/sheet.png"
    text=$(read_back "$E2E_BASE/sheet.png")
    grep -qF "dev/zero" <<<"$text" && grep -qF "Tidy</b>" <<<"$text" \
        || fail "the sheet's summary does not read as the model wrote it: $text"
    pass "the summary reads as written"
fi
# Escape refuses the plan: the sheet answers and goes; nothing was renamed.
key "$sheet" Escape
wait_for '! window_named "Review Velto'"'"'s plan" >/dev/null' 10
[ -f "$inbox/notes.txt" ] || fail "the refused plan renamed notes.txt"
pass "the sheet answered Escape and the plan was refused"

quit_velto "$win"
