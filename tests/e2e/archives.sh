#!/usr/bin/env bash
# Compress, Extract Here and Convert To from the item menu on a real X server: Compress on
# three selected files makes "Archive.zip" holding them (unzip lists it), Extract Here on it
# makes the folder "Archive" with the three files, and two Ctrl+Z leave the folder as it
# was. Convert To › JPEG on a PNG makes the JPEG (identify reads it), Ctrl+Z removes it.
# Screenshots of the menus and of the results.
# Usage: archives.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in zip unzip identify convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

dir="$E2E_HOME/Projects"
mkdir -p "$dir"
for n in 1 2 3; do printf 'note %s\n' "$n" >"$dir/notes-$n.txt"; done
convert -size 64x48 xc:'#3070c0' "$dir/photo.png"
before=$(cd "$dir" && ls -A | sort)

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_idle

# The rows, folders first, then by name, 23 pixels apart.
row_y() { echo $((78 + 23 * $1)); }
# open_menu ROW: opens the item menu on a row; its top left corner is at the pointer.
open_menu() {
    click "$win" 300 "$(row_y "$1")" 3
    wait_state_gone '^popup=-'
    wait_idle
}

# notes-1 … notes-3 are rows 0 to 2, photo.png row 3: select the three notes.
click "$win" 300 "$(row_y 0)"
xdotool keydown shift mousemove --window "$win" 300 "$(row_y 2)" click 1 keyup shift
sent 1
open_menu 1
shot archives-item-menu >/dev/null
# The entries sit 22 pixels apart below the pointer (a divider takes 2): "Compress" is the
# eighth, at +166, after Open, Open With, Preview, Get Info, Rename, Batch Rename and
# Duplicate; what follows it depends on the items.
xdotool mousemove --window "$win" 360 $(($(row_y 1) + 166)) click 1
sent 1
wait_for '[ -f "$dir/Archive.zip" ]' 60
listed=$(unzip -Z1 "$dir/Archive.zip" | sort | tr '\n' ' ')
[ "$listed" = "notes-1.txt notes-2.txt notes-3.txt " ] || fail "Archive.zip holds: $listed"
unzip -p "$dir/Archive.zip" notes-2.txt | grep -qx 'note 2' || fail "notes-2.txt in the archive is not the file"
wait_idle
shot archives-compressed >/dev/null
pass "Compress on three files made Archive.zip holding them"

# Archive.zip sorts first: its menu has "Extract Here" right after "Compress".
open_menu 0
shot archives-zip-menu >/dev/null
xdotool mousemove --window "$win" 360 $(($(row_y 0) + 188)) click 1
sent 1
wait_for '[ -d "$dir/Archive" ]' 60
extracted=$(cd "$dir/Archive" && ls -A | tr '\n' ' ')
[ "$extracted" = "notes-1.txt notes-2.txt notes-3.txt " ] || fail "the folder Archive holds: $extracted"
cmp -s "$dir/Archive/notes-3.txt" "$dir/notes-3.txt" || fail "notes-3.txt came out changed"
ls -A "$dir" | grep -q '^\.velto-' && fail "a staging item was left: $(ls -A "$dir")"
wait_idle
shot archives-extracted >/dev/null
pass "Extract Here on Archive.zip made the folder Archive with the three files"

# Two undo steps: the extraction, then the compression.
key "$win" ctrl+z
wait_for '[ ! -e "$dir/Archive" ]'
[ -f "$dir/Archive.zip" ] || fail "the first Ctrl+Z took the archive too"
key "$win" ctrl+z
wait_for '[ ! -e "$dir/Archive.zip" ]'
after=$(cd "$dir" && ls -A | sort)
[ "$after" = "$before" ] || fail "the folder is not as it was: $after"
wait_idle
shot archives-undone >/dev/null
pass "two Ctrl+Z removed the folder, then the archive: the folder is as it was"

# photo.png is row 3 again.
open_menu 3
shot archives-png-menu >/dev/null
# For an image "Copy Text (OCR)" comes after "Compress", then "Convert To" (+210), whose
# submenu opens on the right, level with it.
convert_y=$(($(row_y 3) + 210))
xdotool mousemove --window "$win" 360 "$convert_y"
wait_state '^popup="Convert To'
wait_idle
shot archives-convert-menu >/dev/null
# "JPEG" is the submenu's first entry.
click "$win" 630 "$convert_y"
wait_for '[ -f "$dir/photo.jpg" ]' 60
[ "$(identify -format '%m %wx%h' "$dir/photo.jpg")" = "JPEG 64x48" ] \
    || fail "photo.jpg is not a 64x48 JPEG: $(identify "$dir/photo.jpg" 2>&1)"
ls -A "$dir" | grep -q '^\.velto-' && fail "a staging item was left: $(ls -A "$dir")"
wait_idle
shot archives-converted >/dev/null
pass "Convert To › JPEG on photo.png made photo.jpg (identify reads a 64x48 JPEG)"

key "$win" ctrl+z
wait_for '[ ! -e "$dir/photo.jpg" ]'
[ "$(cd "$dir" && ls -A | sort)" = "$before" ] || fail "Ctrl+Z left: $(ls -A "$dir")"
wait_idle
shot archives-convert-undone >/dev/null
pass "Ctrl+Z removed photo.jpg"
quit_velto "$win"
