#!/usr/bin/env bash
# Workspaces on a real X server: a window of two tabs is saved through the Save Workspace
# sheet (Ctrl+Shift+S, left as a screenshot to look at), one tab is closed, and Tools → Open
# Workspace brings both tabs back into the window. Then the sidebar's Workspaces row: choosing
# it reopens the tabs, its menu renames and deletes the workspace.
# Usage: workspace.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

alpha="$E2E_HOME/Projects/alpha"
beta="$E2E_HOME/Projects/beta"
mkdir -p "$alpha" "$beta"
printf 'a\n' >"$alpha/a.txt"
printf 'b\n' >"$beta/b.txt"
# The last session: one window with a tab on each folder.
cat >>"$E2E_CONF" <<CONF
browserWindows="[{\\"tabs\\":[{\\"id\\":\\"11111111-2222-4333-8444-555555555555\\",\\"folder\\":\\"file://$alpha\\"},{\\"id\\":\\"66666666-7777-4888-9999-AAAAAAAAAAAA\\",\\"folder\\":\\"file://$beta\\"}],\\"current\\":0}]"
CONF

saved_workspaces() { sed -n 's/^workspaces=//p' "$E2E_CONF"; }

start_velto
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "alpha — ~/Projects/alpha" ]'
wait_idle # the first listing paints

key "$win" ctrl+shift+s
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
sheet=$(velto_windows | grep -v "^$win\$" | head -n 1)
[ "$(window_title "$sheet")" = "Save Workspace" ] || fail "Ctrl+Shift+S showed \"$(window_title "$sheet")\""
type_text "$sheet" "Trip"
wait_idle
shot save-workspace-sheet >/dev/null
key "$sheet" Return
wait_for '[ "$(velto_windows | wc -l)" -eq 1 ]'
wait_for 'saved_workspaces | grep -q "Trip"'
[ "$(saved_workspaces | grep -o '\\"folder\\"' | wc -l)" -eq 2 ] || fail "the workspace holds not two tabs: $(saved_workspaces)"
pass "the sheet saved “Trip” with two tabs"

# Down to one tab, on beta.
key "$win" ctrl+w
wait_for '[ "$(tab_count_saved)" -eq 1 ]'
wait_for '[ "$(window_title "$win")" = "beta — ~/Projects/beta" ]'

# Tools opens on "Compare Folders…" (Batch Rename above it is disabled without a
# selection); two down is "Open Workspace", whose first entry is "Trip".
key "$win" alt+t
wait_idle
xkey Down Down Right
wait_idle
shot workspace-open-menu >/dev/null
xkey Return
wait_for '[ "$(tab_count_saved)" -eq 2 ]'
wait_for '[ "$(window_title "$win")" = "alpha — ~/Projects/alpha" ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "opening the workspace made another window"
saved_windows | grep -q "beta" || fail "the second tab is not on beta: $(saved_windows)"
wait_idle
shot workspace-reopened >/dev/null
pass "Open Workspace brought both tabs back into the window"

# The sidebar lists "Trip" under Workspaces: Favorites (home, Trash), Smart (4), Locations
# (Computer), then the section; rows 22 px, headers 28 px, from the sidebar's top.
trip_y() { echo $(($1 + 4 * 28 + 7 * 22 + 11)); }
with_tabs=80   # the sidebar's top under the tab bar
one_tab=49
wait_idle
shot workspace-sidebar >/dev/null

# Choosing the row opens the workspace: both tabs come back.
key "$win" ctrl+w
wait_for '[ "$(tab_count_saved)" -eq 1 ]'
wait_idle
click "$win" 60 "$(trip_y $one_tab)"
wait_for '[ "$(tab_count_saved)" -eq 2 ]'
[ "$(velto_windows | wc -l)" -eq 1 ] || fail "choosing the workspace made another window"
pass "choosing “Trip” in the sidebar brought both tabs back"

# Its menu: Open, Update with Current Tabs, Rename…, Delete.
wait_idle
click "$win" 60 "$(trip_y $with_tabs)" 3
wait_idle
shot workspace-row-menu >/dev/null
xkey Down Down Down Return
wait_for '[ "$(velto_windows | wc -l)" -eq 2 ]'
prompt=$(velto_windows | grep -v "^$win\$" | head -n 1)
key "$prompt" ctrl+a
type_text "$prompt" "Notes"
wait_idle
shot workspace-rename-prompt >/dev/null
key "$prompt" Return
wait_for 'saved_workspaces | grep -q "Notes"'
saved_workspaces | grep -q "Trip" && fail "the old name is still stored: $(saved_workspaces)"
wait_idle
shot workspace-renamed >/dev/null
pass "Rename… from the row's menu renamed the workspace to “Notes”"

click "$win" 60 "$(trip_y $with_tabs)" 3
wait_idle
xkey Down Down Down Down Return
wait_for '! saved_workspaces | grep -q "Notes"'
[ "$(tab_count_saved)" -eq 2 ] || fail "deleting the workspace changed the window's tabs"
wait_idle
shot workspace-deleted >/dev/null
pass "Delete from the row's menu removed the workspace; the window kept its tabs"
quit_velto "$win"
