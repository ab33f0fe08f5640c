#!/usr/bin/env bash
# The flat buttons of the window's bars on a real X server: the toolbar's is reached with the
# keyboard, wears the focus ring and acts on Space; the second pane's header, the answer card
# under the search field and the preview window act on a click. Screenshots of each.
# Usage: flatbuttons.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Work/Papers"
target="$E2E_HOME/Target"
mkdir -p "$dir" "$target"
# A two-page PDF written by hand (the reader repairs the cross-reference offsets).
cat >"$dir/a-report.pdf" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >> endobj
4 0 obj << /Length 88 >> stream
BT /F1 28 Tf 40 520 Td (Quarterly report) Tj 0 -40 Td /F1 16 Tf (Page one of two) Tj ET
endstream endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >> endobj
6 0 obj << /Length 44 >> stream
BT /F1 28 Tf 40 520 Td (Second page) Tj ET
endstream endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
trailer << /Root 1 0 R >>
%%EOF
PDF
printf 'Shopping list\n\n- apples\n- bread\n' >"$dir/b-notes.txt"
printf 'draft\n' >"$target/draft.txt"

title_is() { [[ "$(window_title "$win")" == "$1"* ]]; }

# The visible window of velto titled exactly $1 (the preview is titled with its item's name).
panel_title() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 0
}

start_velto -VeltoFolder "$dir" -viewMode list -dualPane true -otherPaneFolder "$target"
win=$(wait_window)
wait_for 'title_is "Papers — "'
wait_idle
wait_settled
unfocused=$(shot flat-toolbar-and-second-pane)

# The toolbar's buttons are reached with the keyboard: from the list Ctrl+F6 steps through the
# path bar, the second pane's list and path bar and the side panel to the toolbar, whose first
# button that can act is Enclosing Folder; it wears the ring, and Space presses it.
key "$win" ctrl+F6 ctrl+F6 ctrl+F6 ctrl+F6 ctrl+F6
wait_idle
wait_settled
focused=$(shot flat-toolbar-focused)
# The Enclosing Folder button's square, top left: the ring is drawn round it now.
convert "$unfocused" -crop 30x30+56+19 +repage "$E2E_BASE/up-before.ppm"
convert "$focused" -crop 30x30+56+19 +repage "$E2E_BASE/up-focused.ppm"
ring=$(pixels_changed "$E2E_BASE/up-before.ppm" "$E2E_BASE/up-focused.ppm")
[ "$ring" -ge 40 ] || fail "no focus ring round the toolbar's focused button ($ring pixels changed)"
key "$win" space
wait_for 'title_is "Work — "'
pass "Ctrl+F6 reached the toolbar's flat button; Space pressed Enclosing Folder"
key "$win" alt+Left
wait_for 'title_is "Papers — "'
wait_idle

# The second pane's header: Enclosing folder takes that pane up to the home folder, and its
# close button ends dual pane, which remembers the home folder.
click "$win" 582 65
wait_idle
wait_settled
shot flat-second-pane-up >/dev/null
click "$win" 817 65
wait_idle
wait_settled
shot flat-second-pane-closed >/dev/null

# The answer card under the search field, for a question typed there.
eval "$(xdotool getwindowgeometry --shell "$win")"
click "$win" "$((WIDTH - 108))" 36
type_text "$win" "how much space is free?"
key "$win" Return
wait_state '^\[answer\] .*free' 30
wait_idle
wait_settled
shot flat-answer-bar >/dev/null
# Its close button, top right of the card, takes the answer away.
click "$win" 795 562
wait_state '^\[answer\] -$'
pass "the answer card's close button took the answer away"

# The preview window of two selected items: its arrow buttons step from one to the other and
# from page to page.
click "$win" 500 400 # below the rows: the list has the keyboard
key "$win" ctrl+a
key "$win" space
wait_for '[ -n "$(panel_title a-report.pdf)" ]'
panel=$(panel_title a-report.pdf)
wait_idle # the page is drawn off the main thread
wait_settled
shot flat-preview >/dev/null
eval "$(xdotool getwindowgeometry --shell "$panel")"
# The page's arrow under the page, right of "Page 1 of 2".
click "$panel" "$((642 - X))" "$((642 - Y))"
wait_idle
wait_settled
page_label=$(screen_text "$(shot flat-preview-page-two)" "240x40+500+622")
[[ $page_label =~ 2\ ?of\ ?2 ]] || fail "the page's arrow did not show the second page: $page_label"
pass "the preview's page arrow showed the second page"
# The item's arrow, top left beside the name.
click "$panel" "$((261 - X))" "$((78 - Y))"
wait_for '[ -n "$(panel_title b-notes.txt)" ]'
pass "the preview's item arrow showed the next item"
key "$(panel_title b-notes.txt)" Escape
wait_for '[ -z "$(panel_title b-notes.txt)" ]'

quit_velto "$win"
remembered=$(sed -n 's/^otherPaneFolder=//p' "$E2E_CONF")
[ "$remembered" = "$E2E_HOME" ] || fail "the second pane was on \"$remembered\", not the home folder"
pass "the second pane's Enclosing folder took it to the home folder; its close button ended dual pane"
