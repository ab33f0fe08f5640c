#!/usr/bin/env bash
# A re-sort of a large folder on a real X server: 6,000 files in list mode, a click on the
# Size column's header sorts them smallest first, a second click largest first; the first
# row is read from the screen each time. The sort runs off the main thread and lands as one
# change of the rows. Screenshots of the three orders.
# Usage: resort.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

dir="$E2E_HOME/Many"
mkdir -p "$dir"
# Sizes all different and unlike the names' order: the largest and the smallest file are
# far from the top by name.
python3 - "$dir" <<'PY'
import os, sys
folder = sys.argv[1]
count = 6000
for i in range(count):
    with open(os.path.join(folder, "file-%04d.bin" % i), "wb") as f:
        f.truncate((i * 7 + 1) % count)
PY
largest=$(python3 -c 'print(next("file-%04d" % i for i in range(6000) if (i * 7 + 1) % 6000 == 5999))')
smallest=$(python3 -c 'print(next("file-%04d" % i for i in range(6000) if (i * 7 + 1) % 6000 == 0))')

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Many — ~/Many" ]'
wait_idle

# The first row's name, read from the screen.
first_row() { convert "$1" -crop 420x26+230+68 -scale 300% - | OMP_THREAD_LIMIT=1 timeout 60 tesseract - - --psm 7 2>/dev/null; }
grep -q "file-0000" <<<"$(first_row "$(shot resort-name)")" || fail "by name, the first row is not file-0000"
pass "6,000 files by name"

click "$win" 587 59
wait_idle
grep -q "sortKey=size" "$E2E_CONF" || fail "the size order was not stored"
text=$(first_row "$(shot resort-size-smallest)")
grep -q "$smallest" <<<"$text" || fail "smallest first: the first row reads '$text', not $smallest"
pass "a click on Size shows the smallest file first"

click "$win" 587 59
wait_idle
text=$(first_row "$(shot resort-size-largest)")
grep -q "$largest" <<<"$text" || fail "largest first: the first row reads '$text', not $largest"
pass "a second click turns the order around: the largest file first"
quit_velto "$win"
