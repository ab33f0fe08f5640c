#!/usr/bin/env bash
# The item menu on a real X server: a right-click on a file that is not selected selects it
# alone; its Tags submenu writes the colour to the file (getfattr reads it back) and "Move to
# Trash" trashes only that file (trash-list shows it); its third entry reads Preview (the
# state file's highlighted entry and the screen's words). Screenshot of the open menu.
# Usage: contextmenu.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in trash-list getfattr tesseract; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

dir="$E2E_HOME/Projects"
mkdir -p "$dir/inbox"
printf 'alpha\n' >"$dir/alpha.txt"
printf 'beta\n' >"$dir/beta.txt"
printf 'gamma\n' >"$dir/gamma.txt"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Projects — ~/Projects" ]'
wait_state 'items=4 location=Projects'

# The rows, folders first: inbox, alpha.txt, beta.txt, gamma.txt, 23 pixels apart. The menu
# opens with its top left corner at the pointer.
row_y() { echo $((78 + 23 * $1)); }
right_click() {
    click "$win" 300 "$(row_y "$1")" 3
    wait_state_gone '^popup=-'
    wait_idle
}

# First select alpha.txt, then right-click beta.txt: the menu is for beta.txt alone.
click "$win" 300 "$(row_y 1)"
right_click 2
shot contextmenu-item >/dev/null
# The third entry, after Open and Open With, shows the item in the preview panel and says so
# in Linux's word: Preview. The keys walk down to it; the screen shows it.
seen=""
for _ in 1 2 3 4; do
    xkey Down
    wait_idle
    item=$(sed -n 's/^popup=.* item="\(.*\)"$/\1/p' "$E2E_STATE")
    item=${item%%$'\t'*} # the entry's words without its key
    seen="$seen / $item"
    [ "$item" = "Preview" ] && break
done
[ "$seen" = " / Open / Open With / Preview" ] || fail "the item menu's first entries are$seen"
menu_words=$(screen_text "$(shot contextmenu-preview)" 320x440+290+110)
grep -q "Preview" <<<"$menu_words" || fail "the item menu shows no Preview: $menu_words"
grep -qi "Quick" <<<"$menu_words" && fail "the item menu still holds the old word: $menu_words"
pass "the item menu offers Preview after Open and Open With, and no Quick… entry"
# "Tags" is the 19th entry; its submenu opens on the right, level with it, "Red" first.
tags_y=$(($(row_y 2) + 416))
xdotool mousemove --window "$win" 360 "$tags_y"
wait_state '^popup="Tags"'
wait_idle
shot contextmenu-tags >/dev/null
click "$win" 630 "$tags_y"
wait_for '[ "$(getfattr --only-values -n user.xdg.tags "$dir/beta.txt" 2>/dev/null)" = "Red" ]'
getfattr -n user.xdg.tags "$dir/alpha.txt" >/dev/null 2>&1 && fail "alpha.txt was tagged as well"
pass "Tags › Red tagged only the right-clicked beta.txt"

# "Move to Trash" on gamma.txt, the ninth entry (after "Convert To").
right_click 3
click "$win" 360 $(($(row_y 3) + 210))
wait_for '[ ! -e "$dir/gamma.txt" ]'
trashed=$(env HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" trash-list 2>/dev/null)
case "$trashed" in
*"$dir/gamma.txt"*) ;;
*) fail "trash-list does not show gamma.txt: $trashed" ;;
esac
[ -e "$dir/alpha.txt" ] && [ -e "$dir/beta.txt" ] || fail "another file went with it"
pass "Move to Trash trashed gamma.txt alone (trash-list shows it)"

# The background menu on the empty space below the rows, then closed with Escape.
click "$win" 300 500 3
wait_idle
shot contextmenu-background >/dev/null
xkey --clearmodifiers Escape
wait_idle
quit_velto "$win"
