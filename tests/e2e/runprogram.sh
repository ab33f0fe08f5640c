#!/usr/bin/env bash
# A program file asks before it runs: Return on an executable script shows "“make-note.sh”
# is a program. Do you want to run it?" with Run and Cancel; Return at once (Cancel is the
# default) and Escape run nothing; Run runs it once, in its own folder. Checked on disk;
# screenshot of the question.
# Usage: runprogram.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
export OMP_THREAD_LIMIT=1
start_display

dir="$E2E_HOME/Tools"
out="$E2E_BASE/out"
mkdir -p "$dir" "$out"
printf '#!/bin/sh\npwd >>"%s/ran.txt"\n' "$out" >"$dir/make-note.sh"
chmod 755 "$dir/make-note.sh"
printf 'note\n' >"$dir/readme.txt"

# window_named TITLE: the X id of velto's visible window with exactly this title.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

# ask: Return on the selected script brings up the question; prints its window.
ask() {
    key "$win" Return
    wait_for 'window_named "Run Program" >/dev/null'
    window_named "Run Program"
}

# click_word WINDOW WORD: clicks the middle of the first word WORD read off the window.
click_word() {
    local at
    import -display "$E2E_DISPLAY" -window "$1" "$E2E_BASE/question.png"
    convert "$E2E_BASE/question.png" -resize 200% "$E2E_BASE/question2.png"
    at=$(timeout 60 tesseract "$E2E_BASE/question2.png" - --psm 11 tsv 2>/dev/null |
        awk -F'\t' -v w="$2" 'NR > 1 && $12 == w { print int(($7 + $9 / 2) / 2), int(($8 + $10 / 2) / 2); exit }')
    [ -n "$at" ] || fail "no \"$2\" in the question"
    set -- "$1" $at
    click "$1" "$2" "$3"
}

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Tools — ~/Tools" ]'
wait_idle
type_text "$win" "make"

question=$(ask)
wait_idle
shot runprogram-question >/dev/null
import -display "$E2E_DISPLAY" -window "$question" "$E2E_BASE/question.png"
convert "$E2E_BASE/question.png" -resize 200% "$E2E_BASE/question2.png"
text=$(timeout 60 tesseract "$E2E_BASE/question2.png" - 2>/dev/null | tr '\n' ' ')
grep -q 'is a program' <<<"$text" || fail "the question reads: $text"
words=$(timeout 60 tesseract "$E2E_BASE/question2.png" - --psm 11 2>/dev/null | tr '\n' ' ')
grep -qw 'Run' <<<"$words" || fail "no Run button in: $words"
pass "Return on the script asked first: $text"

key "$question" Return
wait_for '! window_named "Run Program" >/dev/null'
[ ! -e "$out/ran.txt" ] || fail "Return on the question ran the script"
pass "Return at once answered Cancel"

question=$(ask)
key "$question" Escape
wait_for '! window_named "Run Program" >/dev/null'
[ ! -e "$out/ran.txt" ] || fail "Escape ran the script"
pass "Escape answered Cancel"

question=$(ask)
wait_idle
click_word "$question" Run
wait_for '! window_named "Run Program" >/dev/null'
wait_for '[ -s "$out/ran.txt" ]'
quit_velto "$win"
[ "$(cat "$out/ran.txt")" = "$dir" ] || fail "ran $(wc -l <"$out/ran.txt") times, in: $(cat "$out/ran.txt")"
pass "Run ran the script once, in its own folder"
