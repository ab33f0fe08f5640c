#!/usr/bin/env bash
# Layout on a real X server at 1024×640: a deep folder's crumbs keep their first crumb and
# the folder itself, folding the middle into "…"; a name holding a newline stays on its row
# (read back from the screen with Tesseract). Screenshot: layout-1024.
# Usage: layout.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
start_display

dir="$E2E_HOME/Projects/clients/acme corporation/quarterly reports/2026/drafts"
mkdir -p "$dir"
printf 'a\n' >"$dir/two
lines.txt"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
xdotool windowsize --sync "$win" 1024 640
wait_idle
picture=$(shot layout-1024)
# One thread: OpenMP's spinning threads crawl on a loaded machine.
read_screen() { convert "$picture" -crop "$1" -scale 200% - | OMP_THREAD_LIMIT=1 timeout 60 tesseract - - --psm 6 2>/dev/null; }

crumbs=$(read_screen 830x30+200+$((640 - 32)))
grep -qi "omputer" <<<"$crumbs" || fail "the first crumb is gone: $crumbs"
grep -q "drafts" <<<"$crumbs" || fail "the folder's own crumb is gone: $crumbs"
pass "the crumbs keep both ends: $(head -n 1 <<<"$crumbs")"

rows=$(read_screen 400x60+200+68)
grep -q "two.*lines" <<<"$rows" || fail "the name with a newline left its row: $rows"
pass "the name with a newline stays on one row: $(grep "two" <<<"$rows")"
quit_velto "$win"
