#!/usr/bin/env bash
# The Settings and Help windows on a real X server: Ctrl+, opens Settings on the General tab,
# the AI tab shows a stored key only by its last four characters and Test Connection answers
# without freezing the window, and F1 opens Velto Help. Each is left as a screenshot to look
# at. Usage: settings.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

# A stored key and a local endpoint where nothing listens: the test fails fast and visibly.
config_dir="$E2E_HOME/.local/share/Velto"
mkdir -p "$config_dir"
chmod 700 "$config_dir"
key_text="sk-e2e-never-shown-WXYZ"
printf '{"apiKey": "%s", "baseURL": "http://127.0.0.1:9/v1", "model": "qwen3:8b"}\n' "$key_text" >"$config_dir/config.json"
chmod 600 "$config_dir/config.json"

start_velto
win=$(wait_window)
wait_idle

# window_named TITLE: the X id of velto's visible window with exactly this title.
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
wait_idle
shot settings-general >/dev/null
eval "$(xdotool getwindowgeometry --shell "$settings")" # X Y WIDTH HEIGHT
[ "$WIDTH" -eq 560 ] && [ "$HEIGHT" -eq 470 ] || fail "the Settings window is ${WIDTH}×${HEIGHT}, not 560×470"
pass "Ctrl+, opened Settings (560×470) on the General tab"

# The AI tab: its label sits at the left end of the tab bar, under the window's menu bar.
click "$settings" 30 38
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"'
wait_idle
shot settings-ai >/dev/null
pass "the AI tab is shown and remembered"

# Test Connection: nothing listens at the endpoint, so a red line comes after the retries.
# While they run, the window keeps answering: a second tab switch is made and seen.
eval "$(xdotool getwindowgeometry --shell "$settings")"
crop() { convert "$1" -crop "360x40+$((X + 140))+$((Y + 445))" +repage "$2"; }
crop "$(shot settings-ai-before-test)" "$E2E_BASE/before.png"
click "$settings" 75 460 # the button says the test runs
wait_idle
click "$settings" 120 38 # General, during the test
wait_for 'grep -q "^settingsTab=general" "$E2E_CONF"' 5
click "$settings" 30 38
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"' 5
pass "the window answered while the test ran"
# Two retry waits of 1 s, then the line.
wait_for 'crop "$(shot settings-ai-tested)" "$E2E_BASE/after.png"
          [ "$(pixels_changed "$E2E_BASE/before.png" "$E2E_BASE/after.png")" -gt 300 ]' 30
wait_idle
crop "$(shot settings-ai-tested)" "$E2E_BASE/after.png"
changed=$(compare -metric AE "$E2E_BASE/before.png" "$E2E_BASE/after.png" null: 2>&1 || true)
changed=${changed%% *}
[ "${changed%.*}" -gt 300 ] || fail "no result line beside Test Connection (only $changed pixels changed)"
pass "Test Connection showed its result line ($changed pixels changed)"
grep -q "$key_text" "$E2E_BASE/velto.log" && fail "the API key reached the log"

# F1 opens Velto Help.
key "$settings" F1
wait_for 'window_named "Velto Help" >/dev/null'
help=$(window_named "Velto Help")
xdotool windowmove "$help" 620 20
xdotool windowfocus --sync "$help"
wait_idle
shot help >/dev/null
eval "$(xdotool getwindowgeometry --shell "$help")"
[ "$WIDTH" -eq 560 ] && [ "$HEIGHT" -eq 640 ] || fail "Velto Help is ${WIDTH}×${HEIGHT}, not 560×640"
pass "F1 opened Velto Help (560×640)"
# The shortcut grid, further down the guide.
after_change xdotool mousemove --window "$help" 280 400 click --repeat 8 5
shot help-shortcuts >/dev/null
after_change xdotool mousemove --window "$help" 280 400 click --repeat 30 5
shot help-end >/dev/null

# The General tab, to look at.
xdotool windowfocus --sync "$settings"
click "$settings" 120 38
wait_for 'grep -q "^settingsTab=general" "$E2E_CONF"' 5
wait_idle
shot settings-general-again >/dev/null

# Windows without tabs close on Escape and on Ctrl+W, and come back with their key.
key "$settings" Escape
wait_for '! window_named Settings >/dev/null'
key "$win" ctrl+shift+l
wait_for 'window_named Activity >/dev/null'
activity=$(window_named Activity)
xdotool windowfocus --sync "$activity"
key "$activity" ctrl+w
wait_for '! window_named Activity >/dev/null'
key "$win" ctrl+shift+l
wait_for 'window_named Activity >/dev/null'
activity=$(window_named Activity)
xdotool windowfocus --sync "$activity"
key "$activity" Escape
wait_for '! window_named Activity >/dev/null'
key "$win" ctrl+comma
wait_for 'window_named Settings >/dev/null'
settings=$(window_named Settings)
xdotool windowfocus --sync "$settings"
key "$settings" ctrl+w
wait_for '! window_named Settings >/dev/null'
pass "Escape and Ctrl+W closed Settings and Activity"

quit_velto "$win"
