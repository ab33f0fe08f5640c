#!/usr/bin/env bash
# Where windows open on a 1280x800 screen with a real window manager (openbox): the browser,
# Mail, Help, Settings and Activity windows each open with their frames entirely inside the
# screen's free area; Help › Keyboard Shortcuts opens Help at the shortcut table; the
# Transfers popup opens under its toolbar button, also after the window manager moved the
# window, never at the screen's corner.
# Usage: placement.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v xclip >/dev/null 2>&1 || { echo "SKIP: xclip is not installed"; exit 77; }
E2E_SCREEN=1280x800
start_display
start_wm

dst="$E2E_HOME/Target"
src="$E2E_HOME/Source"
mkdir -p "$dst" "$src"
truncate -s 1G "$src/big.bin"

start_velto -VeltoFolder "$dst"
win=$(wait_window)
wait_settled

# The free area: the window manager's work area (the whole screen without panels).
read -r AX AY AW AH < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{ print $1, $2, $3, $4 }')

window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

# frame_of ID: the window's frame on screen (the client's place widened by the frame the
# window manager drew around it): prints X Y WIDTH HEIGHT.
frame_of() {
    local left right top bottom
    eval "$(xdotool getwindowgeometry --shell "$1")"
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    printf '%s %s %s %s\n' $((X - ${left:-0})) $((Y - ${top:-0})) $((WIDTH + ${left:-0} + ${right:-0})) \
        $((HEIGHT + ${top:-0} + ${bottom:-0}))
}

# inside NAME ID: fails unless the window's frame lies inside the free area.
inside() {
    local fx fy fw fh
    read -r fx fy fw fh < <(frame_of "$2")
    if [ "$fx" -lt "$AX" ] || [ "$fy" -lt "$AY" ] || [ $((fx + fw)) -gt $((AX + AW)) ] || [ $((fy + fh)) -gt $((AY + AH)) ]; then
        shot "placement-$1-outside" >/dev/null
        fail "the $1 window's frame ${fw}x${fh}+${fx}+${fy} is not inside the free area ${AW}x${AH}+${AX}+${AY}"
    fi
    pass "the $1 window's frame ${fw}x${fh}+${fx}+${fy} lies inside the free area ${AW}x${AH}+${AX}+${AY}"
}

# The window manager frames a new window a moment after it maps: its extents are set then.
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }

wait_for "framed $win"
inside browser "$win"

# open_window KEYS TITLE NAME: opens a window with the keys, checks its place, closes it.
open_window() {
    local id
    key "$win" "$1"
    wait_for "window_named '$2' >/dev/null" 60
    id=$(window_named "$2")
    wait_for "framed $id"
    wait_settled
    inside "$3" "$id"
    shot "placement-$3" >/dev/null
    key "$id" ctrl+w
    wait_for "! window_named '$2' >/dev/null"
}
open_window ctrl+shift+m Mail mail
open_window F1 "Velto Help" help
open_window ctrl+comma Settings settings
open_window ctrl+shift+l Activity activity

# Help › Keyboard Shortcuts, from the menu bar with the keyboard.
key "$win" alt+h
wait_settled
key "$win" Down Return
wait_for "window_named 'Velto Help' >/dev/null" 30
help=$(window_named "Velto Help")
wait_for "framed $help"
wait_settled
shot placement-help-shortcuts >/dev/null
inside help-shortcuts "$help"
if command -v tesseract >/dev/null 2>&1; then
    # The shortcut table's title stands in the top fifth of the window.
    export OMP_THREAD_LIMIT=1
    import -display "$E2E_DISPLAY" -window "$help" "$E2E_BASE/help.png"
    convert "$E2E_BASE/help.png" -gravity North -crop 100%x20%+0+0 +repage -resize 200% "$E2E_BASE/help-top.png"
    top=$(tesseract "$E2E_BASE/help-top.png" - 2>/dev/null | tr '\n' ' ')
    grep -qi "Keyboard Shortcuts" <<<"$top" || fail "the top of the Help window does not show the shortcut table: $top"
    pass "Help › Keyboard Shortcuts opened Help with the shortcut table at the top"
fi
key "$help" ctrl+w
wait_for "! window_named 'Velto Help' >/dev/null"

# The popup of the transfers panel: the visible velto window that is 400 and a bit wide.
panel_window() {
    local id
    for id in $(velto_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -ge 400 ] && [ "$WIDTH" -le 420 ]; then
            printf '%s %s %s %s\n' "$id" "$X" "$Y" "$WIDTH"
            return 0
        fi
    done
    return 1
}

# move_window DX DY: asks the window manager to move the browser window (as a drag of its
# title bar ends); velto learns its new place only from the window manager.
move_window() {
    local fx fy fw fh
    read -r fx fy fw fh < <(frame_of "$win")
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool windowmove "$win" $((X + $1)) $((Y + $2))
    wait_for "[ \"\$(frame_of $win)\" != \"$fx $fy $fw $fh\" ]"
    wait_settled
}

# under_button NAME: the popup hangs below the toolbar (its top just under the window's
# menu bar and toolbar) and centred under a button in the right half of the window.
under_button() {
    local id px py pw
    read -r id px py pw < <(panel_window)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    local centre=$((px + pw / 2))
    if [ "$py" -lt $((Y + 20)) ] || [ "$py" -gt $((Y + 110)) ] || [ "$centre" -lt $((X + WIDTH / 2)) ] \
        || [ "$centre" -gt $((X + WIDTH)) ]; then
        shot "placement-$1-misplaced" >/dev/null
        fail "the transfers popup opened at $px,$py (${pw} wide), not under its button in the window at $X,$Y (${WIDTH}x$HEIGHT)"
    fi
    pass "the transfers popup opened under its button ($1): at $px,$py, the window at $X,$Y"
}

move_window 60 -40
printf 'file://%s\n' "$src/big.bin" | xclip -selection clipboard -t text/uri-list -i
key "$win" ctrl+v
wait_for 'panel_window >/dev/null' 20
wait_settled
shot placement-transfers >/dev/null
under_button "after a paste, the window moved"
key "$win" Escape
wait_for '! panel_window >/dev/null' 10

move_window -50 30
key "$win" ctrl+alt+shift+t
wait_for 'panel_window >/dev/null' 20
wait_settled
shot placement-transfers-moved >/dev/null
under_button "Show Transfers, the window moved again"
key "$win" Escape
wait_for '! panel_window >/dev/null' 10

wait_for '[ "$(stat -c %s "$dst/big.bin" 2>/dev/null)" = 1073741824 ]' 120
quit_velto "$win"
