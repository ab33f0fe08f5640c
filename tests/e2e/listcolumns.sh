#!/usr/bin/env bash
# The list's columns on a real X server, at 1024×640 and maximised at 1600×1000: the wide
# window shares its added width (Date Modified and Size grow, not only Name), while Kind,
# sized by hand to 100 pixels, keeps its width. The header is read off the screen with
# Tesseract. Screenshots: listcolumns-1024, listcolumns-1600.
# Usage: listcolumns.sh path/to/velto [screenshot-folder]
E2E_SCREEN=1600x1000
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
export OMP_THREAD_LIMIT=1
start_display

dir="$E2E_HOME/Reports"
mkdir -p "$dir"
for i in 1 2 3; do printf 'report %s\n' "$i" >"$dir/report-$i.txt"; done
# The columns as stored after the person dragged Kind to 100 pixels.
column() { printf '{\\"id\\":\\"%s\\",\\"visible\\":%s,\\"position\\":%s,\\"width\\":%s}' "$@"; }
printf 'listColumns="{\\"columns\\":[%s,%s,%s,%s,%s,%s,%s]}"\n' \
    "$(column name true 0 360)" "$(column modified true 1 160)" "$(column created false 2 160)" \
    "$(column added false 3 160)" "$(column size true 4 80)" "$(column kind true 5 100)" \
    "$(column tags true 6 60)" >>"$E2E_CONF"

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Reports — ~/Reports" ]'

# header_left PICTURE WINDOW-WIDTH WORD...: the left edge, in screen pixels, of each header word, read from the
# header row above the first row.
header_left() {
    local picture=$1 width=$2 word
    shift 2
    convert "$picture" -crop "$((width - 200))x26+200+52" +repage -resize 300% "$E2E_BASE/header.png"
    timeout 60 tesseract "$E2E_BASE/header.png" - --psm 6 tsv 2>/dev/null >"$E2E_BASE/header.tsv"
    for word in "$@"; do
        awk -F'\t' -v w="$word" 'NR > 1 && $12 == w { print int($7 / 3) + 200; exit }' "$E2E_BASE/header.tsv"
    done
}
measure() {
    local width=$1 height=$2 picture lefts
    xdotool windowsize --sync "$win" "$width" "$height"
    wait_state "^tabs=[0-9]+ size=${width}x${height} "
    wait_idle
    picture=$(shot "listcolumns-$width")
    lefts=$(header_left "$picture" "$width" Date Kind Tags | tr '\n' ' ')
    set -- $lefts
    [ $# -eq 3 ] || fail "the header at ${width} px does not read Date, Kind and Tags: $(cut -f12 "$E2E_BASE/header.tsv" | tr '\n' ' ')"
    DATE_TO_KIND=$(($2 - $1))
    KIND=$(($3 - $2))
}

measure 1024 640
narrow=$DATE_TO_KIND
measure 1600 1000
[ "$DATE_TO_KIND" -ge $((240 + 40)) ] \
    || fail "maximised, Date Modified and Size did not widen: $DATE_TO_KIND px from Date to Kind (at 1024: $narrow)"
[ "$KIND" -ge 94 ] && [ "$KIND" -le 106 ] || fail "Kind, sized by hand to 100, is $KIND px wide maximised"
pass "maximised, Date Modified and Size took $DATE_TO_KIND px (at 1024: $narrow), Kind kept its $KIND px"
quit_velto "$win"
