#!/usr/bin/env bash
# The keyboard reaches every area of a browser window on a real X server with a window
# manager: Ctrl+F6 and Ctrl+Shift+F6 step from the list to the path bar, the side panel, the
# tab bar and the toolbar, Tab steps from the list into the path bar; what the keys then do shows where the
# keyboard is (Space presses the focused toolbar button, Return opens the focused crumb, Left
# switches tabs in the focused tab bar). The focused button, crumb and tab are drawn with a ring
# in the focus colour (screenshots).
# Usage: focusareas.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display
start_wm

inner="$E2E_HOME/Work/Inner"
mkdir -p "$inner" "$E2E_HOME/Work/Other"
printf 'a\n' >"$inner/a.txt"
printf 'b\n' >"$inner/b.txt"

start_velto -VeltoFolder "$inner"
win=$(wait_window)
wait_settled

# The window's title starts with the shown folder's name.
title_is() { [[ "$(window_title "$win")" == "$1"* ]]; }
wait_for 'title_is Inner'

# The list has the keyboard; the next areas are the path bar, the side panel and the toolbar
# (one tab: no tab bar), whose first button that can act is Enclosing Folder.
key "$win" ctrl+F6
key "$win" ctrl+F6
wait_settled
shot focusareas-sidepanel >/dev/null
key "$win" ctrl+F6
wait_settled
shot focusareas-toolbar-button >/dev/null
key "$win" space
wait_for 'title_is Work'
pass "Ctrl+F6 from the list reached the path bar, the side panel, then the toolbar; Space pressed Enclosing Folder"

# Back from the toolbar past the side panel to the path bar: its first crumb has the
# keyboard, and Return opens it.
key "$win" ctrl+shift+F6
key "$win" ctrl+shift+F6
wait_settled
shot focusareas-pathbar-crumb >/dev/null
key "$win" Return
wait_for '! title_is Work'
pass "Ctrl+Shift+F6 twice from the toolbar reached the path bar; Return opened its first crumb"

# Tab from the list reaches the path bar too.
key "$win" alt+Left
wait_for 'title_is Work'
wait_settled
xdotool mousemove --window "$win" 400 200 click 1 # into the list
key "$win" Escape
key "$win" Tab
key "$win" Return
wait_for '! title_is Work'
pass "Tab from the list reached the path bar; Return opened its first crumb"

# With two tabs the tab bar shows and is an area of its own, between the side panel and the
# toolbar: Left there shows the first tab, whose Back button then acts.
key "$win" alt+Left
wait_for 'title_is Work'
key "$win" ctrl+t
wait_settled
xdotool mousemove --window "$win" 400 300 click 1 # into the new tab's list
key "$win" ctrl+F6 ctrl+F6 ctrl+F6
wait_settled
shot focusareas-tabbar >/dev/null
key "$win" Left
wait_settled
key "$win" ctrl+F6 # from the tab bar to the toolbar: Back, which the first tab can use
key "$win" space
wait_for 'title_is Inner'
pass "with two tabs Ctrl+F6 reached the tab bar after the side panel; Left showed the first tab, and its Back button came next"

quit_velto "$win"
