#!/usr/bin/env bash
# The preview panel and dual pane on a real X server: Space previews the selected PDF, Down
# in the panel moves the list's selection and the panel follows (text, then a picture),
# Escape closes it; with two panes, F6 moves the selection into the other pane's folder.
# Screenshots of the PDF, text and PNG previews and of the two panes.
# Usage: preview.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

dir="$E2E_HOME/Papers"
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
printf 'Shopping list\n\n- apples\n- bread\n- coffee\n' >"$dir/b-notes.txt"
convert -size 320x200 gradient:orange-purple "$dir/c-sunset.png" 2>/dev/null || fail "convert could not make the picture"

# The visible window of velto titled exactly $1 (the panel is titled with its item's name).
panel_title() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 0
}

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Papers — ~/Papers" ]'
wait_idle
# A click below the rows gives the list the keyboard; typing selects the PDF's row.
click "$win" 500 620
type_text "$win" a-rep
key "$win" space
wait_for '[ -n "$(panel_title a-report.pdf)" ]'
wait_idle # the page is drawn off the main thread
shot preview-pdf >/dev/null
pass "Space previewed a-report.pdf"

panel=$(panel_title a-report.pdf)
xdotool windowfocus --sync "$panel"
xkey Down
wait_for '[ -n "$(panel_title b-notes.txt)" ]'
wait_idle
shot preview-text >/dev/null
xkey Down
wait_for '[ -n "$(panel_title c-sunset.png)" ]'
wait_idle
shot preview-png >/dev/null
pass "Down in the panel moved the selection and the panel followed to the text and the picture"

xkey Escape
wait_for '[ -z "$(panel_title c-sunset.png)" ]'
pass "Escape closed the panel"
quit_velto "$win"

# Two panes: the second opens on the folder it showed last.
start_velto -VeltoFolder "$dir" -viewMode list -dualPane true -otherPaneFolder "$target"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Papers — ~/Papers" ]'
wait_idle
shot two-panes >/dev/null
click "$win" 400 620
type_text "$win" b-no
key "$win" F6
wait_for '[ -f "$target/b-notes.txt" ] && [ ! -e "$dir/b-notes.txt" ]'
pass "F6 moved b-notes.txt into the other pane's folder"
wait_idle
shot two-panes-after-move >/dev/null
quit_velto "$win"
