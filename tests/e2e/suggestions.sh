#!/usr/bin/env bash
# The suggestions under the search field: an empty field offers example questions (one for the
# computer's volume, measured when the list comes on screen), typing offers the items that
# match and a disk search, and choosing a row does what it says: the disk search row searches,
# a clicked free-space row asks, and the answer card shows the volume's used-space bar.
# Usage: suggestions.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

mkdir -p "$E2E_HOME/Reports 2026"
printf 'x' >"$E2E_HOME/report.txt"

# The text of the list under the field (the window's right edge, below the toolbar).
list_text() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "420x300+$((X + WIDTH - 420))+$((Y + 45))" +repage -resize 200% "$E2E_BASE/list.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/list.png" - 2>/dev/null | tr '\n' ' '
}

card_text() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "$((WIDTH - 210))x300+$((X + 210))+$((Y + HEIGHT - 330))" +repage \
        -resize 200% "$E2E_BASE/card.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/card.png" - 2>/dev/null | tr '\n' ' '
}

# The card's footer alone, where "Answered on this computer" is written small and grey.
card_footer() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "$((WIDTH - 210))x40+$((X + 210))+$((Y + HEIGHT - 80))" +repage \
        -colorspace Gray -resize 300% "$E2E_BASE/footer.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/footer.png" - --psm 6 2>/dev/null | tr '\n' ' '
}

# How many pixels of the last card picture have the colour of a used-space bar (green, orange
# or red, with the bar's gradient).
bar_pixels() {
    local colour total=0 n
    for colour in "rgb(52,178,84)" "rgb(245,150,20)" "rgb(235,64,52)"; do
        n=$(convert "$E2E_BASE/card.png" -fuzz 9% -fill magenta -opaque "$colour" -fill black +opaque magenta \
            -fill white -opaque magenta -format "%[fx:round(mean*w*h)]" info:)
        total=$((total + n))
    done
    echo "$total"
}

start_velto
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")"
click "$win" "$((WIDTH - 108))" 36
wait_for 'list_text suggest-empty | grep -qi "how much space is left on"' 30
list_text suggest-empty | grep -qi "taking up space in this folder" || fail "no example questions: $(list_text suggest-empty)"
pass "the empty field offers example questions, the computer's volume first"

type_text "$win" "report"
wait_for 'list_text suggest-report | grep -qi "search files for"' 30
list_text suggest-report | grep -qi "report.txt" || fail "the matching file is not offered: $(list_text suggest-report)"
pass "typing offers the matching items and a disk search"

# Down to the last row (the disk search) and Return: a search for the text runs.
key "$win" Down Down Down Return
wait_for 'window_title "$win" | grep -q "report"' 30
wait_idle
shot suggest-search >/dev/null
pass "choosing the disk search row searched for the text ($(window_title "$win"))"

click "$win" "$((WIDTH - 108))" 36
key "$win" ctrl+a
type_text "$win" "how much space is left"
wait_for 'list_text suggest-space | grep -qi "free of"' 30
# The first row is the volume's free space; a click chooses it, which asks the question.
click "$win" "$((WIDTH - 300))" 60
wait_for 'card_text suggest-card | grep -qi "used"' 30
wait_idle
card_text suggest-card >/dev/null
[ "$(bar_pixels)" -gt 200 ] || fail "the answer card shows no used-space bar ($(bar_pixels) pixels)"
card_footer suggest-footer | grep -qi "answered on this computer" \
    || fail "the card does not say it was answered here: $(card_footer suggest-footer)"
pass "a chosen free-space row asks the question; the card shows the volume's used-space bar"
quit_velto "$win"
