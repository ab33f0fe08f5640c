#!/usr/bin/env bash
# Questions answered on this computer without the AI: free space from the volume cache even
# with an endpoint set up (the chat server gets no request), and a folder count with none set
# up. The answer card says who answered.
# Usage: localanswers.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Documents/Old" "$E2E_HOME/Music"
for i in 1 2 3; do printf '%%PDF-1.4\n' >"$E2E_HOME/Documents/paper-$i.pdf"; done
printf 'x' >"$E2E_HOME/Documents/Old/notes.txt"
printf '[{"text": "no request was expected"}]\n' >"$E2E_BASE/replies.json"
start_chat_server "$E2E_BASE/replies.json"

ask() { # window question
    local win=$1 question=$2
    eval "$(xdotool getwindowgeometry --shell "$win")"
    click "$win" "$((WIDTH - 108))" 36
    key "$win" ctrl+a
    type_text "$win" "$question"
    key "$win" Return
}

# The card's footer alone, where "Answered on this computer" is written small and grey.
card_footer() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "$((WIDTH - 210))x40+$((X + 210))+$((Y + HEIGHT - 80))" +repage \
        -colorspace Gray -resize 300% "$E2E_BASE/footer.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/footer.png" - --psm 6 2>/dev/null | tr '\n' ' '
}

card_text() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "$((WIDTH - 210))x300+$((X + 210))+$((Y + HEIGHT - 330))" +repage \
        -resize 200% "$E2E_BASE/card.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/card.png" - 2>/dev/null | tr '\n' ' '
}

start_velto
win=$(wait_window)
ask "$win" "how much space is left?"
wait_state '^\[answer\] .*free' 30
wait_idle
wait_for 'card_text space-answer | grep -qi "free.*used"' 30
card_footer space-footer | grep -qi "answered on this computer" || fail "the space card does not say it was answered here: $(card_footer space-footer)"
[ "$(chat_requests)" -eq 0 ] || fail "a space question went to the chat server: $(head -c 300 "$CHAT_LOG")"
pass "how much space is left? is answered here, with no request to the server"
quit_velto "$win"

# No endpoint: a folder count is answered here too, after a search for the folder.
rm -f "$E2E_HOME/.local/share/Velto/config.json"
start_velto
win=$(wait_window)
ask "$win" "how many files are in my Documents folder?"
wait_state '^\[answer\] .*4 files' 40
wait_idle
wait_for 'card_text count-answer | grep -qi "4 files"' 40
card_footer count-footer | grep -qi "answered on this computer" || fail "the count card does not say it was answered here: $(card_footer count-footer)"
pass "how many files are in my Documents folder? is counted here (4 files)"

ask "$win" "how many files are in my Treasure folder?"
wait_state "^\\[answer\\] .*couldn.t find a folder named" 40
wait_idle
wait_for 'card_text count-missing | grep -qi "couldn.t find a folder named"' 40
pass "a folder that is not there is said so"
[ "$(chat_requests)" -eq 0 ] || fail "a local question went to the chat server"
quit_velto "$win"
