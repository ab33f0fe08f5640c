#!/usr/bin/env bash
# Copy Text (OCR) on a real X server: the item menu of a picture holding printed words offers
# it and puts the words on the clipboard (read back with xclip); a plain binary file's menu
# does not offer it. Screenshots of both menus.
# Usage: copytext.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in xclip tesseract; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

dir="$E2E_HOME/Pics"
mkdir -p "$dir"
convert -size 640x160 xc:white -font DejaVu-Sans -pointsize 56 -fill black -annotate +20+100 'VELTO 12345' \
    "$dir/words.png" || fail "could not draw the picture"
head -c 4000 /dev/urandom >"$dir/blob.bin"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Pics — ~/Pics" ]'
wait_idle

# Rows of the list: blob.bin, words.png (name order).
row_y() { echo $((57 + 24 * $1)); }
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# The menus' words, read from the screen with the same recognizer.
# One thread: OpenMP's spinning threads crawl on a loaded machine.
menu_text() { convert "$1" -crop 300x520+290+60 -scale 200% - | OMP_THREAD_LIMIT=1 timeout 60 tesseract - - 2>/dev/null; }

click "$win" 300 "$(row_y 1)" 3
wait_idle
binary_text=$(menu_text "$(shot copytext-binary-menu)")
xkey Escape
wait_idle
grep -q "Move to Trash" <<<"$binary_text" || fail "the binary's menu was not read: $binary_text"
grep -q "Copy Text" <<<"$binary_text" && fail "the binary's menu offers Copy Text"
pass "a plain binary file's menu does not offer Copy Text"

click "$win" 300 "$(row_y 2)" 3
wait_idle
grep -q "Copy Text" <<<"$(menu_text "$(shot copytext-picture-menu)")" || fail "the picture's menu has no Copy Text"
# Open, Open With, Preview, Get Info, Rename, Batch Rename…, Duplicate, Compress, Copy Text.
xkey Down Down Down Down Down Down Down Down Down Return
wait_for 'clipboard | grep -q "12345"'
clipboard | grep -q "VELTO" || fail "the clipboard holds \"$(clipboard)\""
pass "Copy Text (OCR) put the picture's words on the clipboard: $(clipboard | head -n 1)"
quit_velto "$win"
