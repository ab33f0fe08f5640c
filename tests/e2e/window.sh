#!/usr/bin/env bash
# The browser window on a real X server: one window on the home folder at the first start,
# Ctrl+T and Ctrl+W for tabs, Quit, and a second start with -VeltoFolder showing that folder.
# Usage: window.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

mkdir -p "$E2E_HOME/Documents" "$E2E_HOME/Downloads" "$E2E_HOME/Projects/velto-e2e"
for i in $(seq 1 12); do printf 'note %s\n' "$i" >"$E2E_HOME/note-$i.txt"; done

# First start: one window on the home folder.
start_velto
win=$(wait_window)
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "expected one window, found $(velto_windows | wc -l)"
title=$(window_title "$win")
[ "$title" = "home — ~" ] || fail "first window's title is \"$title\", not \"home — ~\""
wait_for '[ "$(tab_count_saved)" -eq 1 ]'
wait_idle # the first listing paints before the picture
shot window-home >/dev/null
pass "one window on the home folder: $title"

# Ctrl+T opens a second tab; Ctrl+W closes it again.
key "$win" ctrl+t
wait_for '[ "$(tab_count_saved)" -eq 2 ]'
shot window-two-tabs >/dev/null
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "Ctrl+T opened a window instead of a tab"
key "$win" ctrl+w
wait_for '[ "$(tab_count_saved)" -eq 1 ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "Ctrl+W closed the window with its last tab"
pass "Ctrl+T opened a second tab and Ctrl+W closed it"

quit_velto "$win"
pass "Ctrl+Q ended velto"

# A second start with -VeltoFolder opens that folder.
start_velto -VeltoFolder "$E2E_HOME/Projects/velto-e2e"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "velto-e2e — ~/Projects/velto-e2e" ]'
wait_idle
shot window-veltofolder >/dev/null
pass "-VeltoFolder opened $(window_title "$win")"
quit_velto "$win"
