#!/usr/bin/env bash
# A word typed in the search field and Return: the files whose contents hold it are listed,
# whatever their case or accents, past the first block of a long file, in a folder of a few
# hundred files; a binary file and a file over 1 MB holding it are not.
# Usage: wordsearch.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

docs="$E2E_HOME/Notes"
mkdir -p "$docs/many"
for i in $(seq 1 400); do printf 'nothing to see %s\n' "$i" >"$docs/many/filler-$i.txt"; done
printf 'A QUILLWORT by the pond\n' >"$docs/upper-pond-note.txt"
printf 'qu\xc3\xadllwort, with an accent\n' >"$docs/accented-plant.md"
{ head -c 6000 /dev/zero | tr '\0' 'x'; printf '\nquillwort\n'; } >"$docs/many/padded-late-word.log"
printf 'quillwort\0\1\2' >"$docs/binary-blob.txt"
{ head -c 1100000 /dev/zero | tr '\0' 'y'; printf ' quillwort\n'; } >"$docs/oversized-record.txt"
printf 'an unrelated plant\n' >"$docs/unrelated-plant.txt"

# The text of the list's Name column, below the toolbar and right of the sidebar.
list_text() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "210x$((HEIGHT - 120))+$((X + 210))+$((Y + 100))" +repage \
        -colorspace Gray -resize 300% "$E2E_BASE/list.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/list.png" - --psm 6 2>/dev/null | tr '\n' ' '
}

# The status line under the list ("3 items, 6 KB").
status_text() { # shot-name
    eval "$(xdotool getwindowgeometry --shell "$win")"
    convert "$(shot "$1")" -crop "620x24+$((X + 210))+$((Y + HEIGHT - 26))" +repage -colorspace Gray -resize 300% \
        "$E2E_BASE/status.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/status.png" - --psm 7 2>/dev/null | tr '\n' ' '
}

start_velto -VeltoFolder "$docs" -viewMode list
win=$(wait_window)
wait_idle
eval "$(xdotool getwindowgeometry --shell "$win")"
click "$win" "$((WIDTH - 108))" 36
key "$win" ctrl+a
type_text "$win" "search:quillwort"
key "$win" Return
wait_state '^names=.*padded-late-word' 40
wait_idle
wait_for 'list_text word-hits | grep -qi "padded-late-word"' 40
wait_idle
text=$(list_text word-hits)
for name in upper-pond accented-plant padded-late; do
    grep -qi "$name" <<<"$text" || fail "$name is not listed: $text"
done
for name in binary oversized unrelated filler; do
    if grep -qi "$name" <<<"$text"; then fail "$name is listed: $text"; fi
done
status=$(status_text word-status)
grep -qi "3 items" <<<"$status" || fail "not three hits: $status"
pass "the word's files are listed, case and accents ignored, none binary or oversized"
quit_velto "$win"
