#!/usr/bin/env bash
# A question typed in the search field reaches the assistant when an endpoint is set up: the
# scripted chat server records the request, the answer card shows its reply, and the question
# is kept among the recent queries.
# Usage: question.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Pictures"
for i in 1 2 3; do printf 'x' >"$E2E_HOME/Pictures/photo-$i.png"; done
cat >"$E2E_BASE/replies.json" <<'JSON'
[{"text": "Pictures holds three pictures."}]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
search_x=$((WIDTH - 8 - 100))
search_y=36

question="how many pictures are in Pictures?"
click "$win" "$search_x" "$search_y"
type_text "$win" "$question"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
grep -q "how many pictures are in Pictures?" "$CHAT_LOG" || fail "the request does not hold the question: $(head -c 400 "$CHAT_LOG")"
pass "the question reached the chat server"

# The reply in the answer card, read back off the screen.
card_text() {
    convert "$(shot question-answer)" -crop "$((WIDTH - 210))x300+$((X + 210))+$((Y + HEIGHT - 330))" +repage \
        -resize 200% "$E2E_BASE/card.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/card.png" - 2>/dev/null | tr '\n' ' '
}
wait_state 'three pictures' 30
wait_idle
wait_for 'card_text | grep -qi "three pictures"' 30
pass "the answer card shows the reply"

quit_velto "$win"
grep -q "how many pictures are in Pictures" "$E2E_CONF" || fail "the question is not among the recent queries"
pass "the question is kept among the recent queries"
