#!/usr/bin/env bash
# An AI server that echoes the API key in its error text, on a real X server: Settings › AI,
# Test Connection shows the server's sentence with the key masked ("••••" and its last four
# characters), and the key reaches neither the screen nor the log. The server is the
# project's scripted chat server (VELTO_CHAT_SERVER); the result line is read with Velto's
# own text recognition (VELTO_OCR_TEXT). Usage: aikey.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in "${VELTO_CHAT_SERVER:-}" "${VELTO_OCR_TEXT:-}"; do
    [ -x "$tool" ] || { echo "SKIP: the chat server and text recognition programs were not built"; exit 77; }
done
start_display

key_text="sk-e2e-SECRETMIDDLE-4242WXYZ"
printf '{"error":{"message":"Bad key: Bearer %s"}}' "$key_text" >"$E2E_BASE/body.json"
"$VELTO_CHAT_SERVER" "$E2E_BASE/port" 401 "$E2E_BASE/body.json" >"$E2E_BASE/server.log" 2>&1 &
E2E_PIDS+=("$!")
wait_for '[ -s "$E2E_BASE/port" ]'
port=$(tr -d '\n' <"$E2E_BASE/port")

config_dir="$E2E_HOME/.local/share/Velto"
mkdir -p "$config_dir"
chmod 700 "$config_dir"
printf '{"apiKey": "%s", "baseURL": "http://127.0.0.1:%s/v1", "model": "echo-model"}\n' "$key_text" "$port" \
    >"$config_dir/config.json"
chmod 600 "$config_dir/config.json"

start_velto
win=$(wait_window)
sleep 1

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
sleep 1
click "$settings" 30 38 # the AI tab
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"'
sleep 0.5
click "$settings" 75 460 # Test Connection
wait_for 'grep -q "^request /v1/chat/completions Bearer $key_text\$" "$E2E_BASE/server.log"'
pass "the key went to the server only as the Authorization header"
sleep 1.5 # a 401 is not retried; the line shows as soon as the answer is read
eval "$(xdotool getwindowgeometry --shell "$settings")" # X Y WIDTH HEIGHT
full=$(shot aikey-settings-ai-tested)
convert "$full" -crop "$((WIDTH))x44+$X+$((Y + HEIGHT - 44))" +repage "$SHOTS/aikey-result-line.png"
read_text=$("$VELTO_OCR_TEXT" "$SHOTS/aikey-result-line.png" | tr '\n' ' ')
echo "result line as read: $read_text"
[[ $read_text == *Bearer* ]] || fail "no Bearer sentence on screen (read: $read_text)"
[[ $read_text == *SECRET* || $read_text == *4242* ]] && fail "the key is on screen (read: $read_text)"
pass "Test Connection showed the server's sentence with the key masked"
grep -q "SECRETMIDDLE" "$E2E_BASE/velto.log" && fail "the API key reached the log"
pass "the key is not in the log"

quit_velto "$win"
