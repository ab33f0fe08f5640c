#!/usr/bin/env bash
# The Assistant tab with no AI endpoint set up: the "Turn on AI" card stands above the
# quick prompts, and its "Add Key…" button opens Settings on the AI page.
# Usage: assistantsetup.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
# One thread: on a loaded machine the threads of its OpenMP build mostly wait for each other.
export OMP_THREAD_LIMIT=1
start_display

start_velto
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_idle

key "$win" ctrl+shift+k
wait_idle
convert "$(shot assistant-setup)" -crop "340x260+$((X + WIDTH - 340))+$((Y + 60))" +repage -resize 200% "$E2E_BASE/card.png"
text=$(tesseract "$E2E_BASE/card.png" - 2>/dev/null | tr '\n' ' ')
echo "$text" | grep -qiE "Turn on A[Il1]" || fail "no setup card: $text"
echo "$text" | grep -qi "Add Key" || fail "the setup card has no Add Key button: $text"
pass "the setup card shows with no endpoint: $text"

# The button sits at the card's lower left: find it by its text's place on the screen.
line=$(tesseract "$E2E_BASE/card.png" - tsv 2>/dev/null | awk -F'\t' '$12 ~ /^Key/ { print $7, $8, $9, $10; exit }')
[ -n "$line" ] || fail "Add Key is not found on the screen"
read -r left top width height <<<"$line"
click "$win" $((WIDTH - 340 + (left + width / 2) / 2)) $((60 + (top + height / 2) / 2))

window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}
wait_for 'window_named Settings >/dev/null'
settings=$(window_named Settings)
xdotool windowmove "$settings" 40 40
wait_idle
shot assistant-setup-settings >/dev/null
wait_for 'grep -q "^settingsTab=ai" "$E2E_CONF"'
pass "Add Key… opened Settings on the AI page"
