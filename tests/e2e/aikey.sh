#!/usr/bin/env bash
# An AI server that echoes the API key in its error text, on a real X server: Settings › AI,
# Test Connection shows the server's sentence with the key masked ("••••" and its last four
# characters), and the key reaches neither the screen nor the log. The server is the
# project's scripted chat server; the result line is read back with tesseract.
# Usage: aikey.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

key_text="sk-e2e-SECRETMIDDLE-4242WXYZ"
body=$(printf '{\\"error\\":{\\"message\\":\\"Bad key: Bearer %s\\"}}' "$key_text")
reply=$(printf '{"raw": {"status": 401, "body": "%s", "type": "application/json"}}' "$body")
printf '[%s, %s, %s]\n' "$reply" "$reply" "$reply" >"$E2E_BASE/replies.json"
start_chat_server "$E2E_BASE/replies.json"
printf '{"apiKey": "%s", "baseURL": "http://127.0.0.1:%s/v1", "model": "echo-model"}\n' "$key_text" "$CHAT_PORT" \
    >"$E2E_HOME/.local/share/Velto/config.json"

start_velto
win=$(wait_window)

window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

key "$win" ctrl+comma
wait_for 'window_named Settings >/dev/null'
settings=$(window_named Settings)
xdotool windowmove "$settings" 40 40
xdotool windowfocus --sync "$settings"
click "$settings" 30 38 # the AI tab
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"'
click "$settings" 75 460 # Test Connection
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
grep -q "\"authorization\":\"Bearer $key_text\"" "$CHAT_LOG" \
    || fail "the key did not go as the Authorization header: $(head -c 400 "$CHAT_LOG")"
grep -o "$key_text" "$CHAT_LOG" | wc -l | grep -qx 1 || fail "the key went to the server elsewhere than the header"
pass "the key went to the server only as the Authorization header"

# The result line at the foot of the Settings window, read back off the screen.
result_text() {
    local full
    eval "$(xdotool getwindowgeometry --shell "$settings")" # X Y WIDTH HEIGHT
    full=$(shot aikey-settings-ai-tested)
    convert "$full" -crop "${WIDTH}x44+$X+$((Y + HEIGHT - 44))" +repage -resize 300% "$SHOTS/aikey-result-line.png"
    tesseract "$SHOTS/aikey-result-line.png" - 2>/dev/null | tr '\n' ' '
}
wait_for 'result_text | grep -q Bearer' 30
read_text=$(result_text)
echo "result line as read: $read_text"
[[ $read_text == *SECRET* || $read_text == *4242* ]] && fail "the key is on screen (read: $read_text)"
[[ $read_text == *WXYZ* ]] || fail "the masked key's last four characters are not on screen (read: $read_text)"
pass "Test Connection showed the server's sentence with the key masked"
grep -q "SECRETMIDDLE" "$E2E_BASE/velto.log" && fail "the API key reached the log"
pass "the key is not in the log"

quit_velto "$win"
