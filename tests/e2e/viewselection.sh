#!/usr/bin/env bash
# The selection kept between views on a real X server: home as a tree, Music expanded with
# Right and "Sunrise Song.mp3" selected with the arrows; the Info tab names the file, not the
# folder; Ctrl+3 shows the columns opened down to Music, whose column lists its files with the
# song selected, home's column marking Music, the path bar ending at the song, and the Info tab
# still naming it. The panel, the views' texts, their selected rows and the path bar are read
# off the screen with Tesseract. Screenshots: viewsel-tree, viewsel-columns, viewsel-columns-home.
# Usage: viewselection.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v tesseract >/dev/null 2>&1 || { echo "SKIP: tesseract is not installed"; exit 77; }
export OMP_THREAD_LIMIT=1
start_display

mkdir -p "$E2E_HOME/Documents" "$E2E_HOME/Downloads" "$E2E_HOME/Music" "$E2E_HOME/Pictures"
printf 'x\n' >"$E2E_HOME/Documents/letter.txt"
for name in "Evening Waltz.flac" "Morning Rain.ogg" "Sunrise Song.mp3" "Zephyr Night.wav"; do
    head -c 2048 /dev/urandom >"$E2E_HOME/Music/$name"
done
printf 'todo\n' >"$E2E_HOME/todo.txt"

start_velto -viewMode tree
win=$(wait_window)
eval "$(xdotool getwindowgeometry --shell "$win")" # X Y WIDTH HEIGHT
wait_for '[ "$(window_title "$win")" = "home — ~" ]'
key "$win" ctrl+i
wait_idle

# read_region PICTURE GEOMETRY: the text in that part of the screen.
read_region() {
    convert "$1" -crop "$2" +repage -resize 200% "$E2E_BASE/region.png"
    timeout 60 tesseract "$E2E_BASE/region.png" - --psm 6 2>/dev/null | tr '\n' ' '
}
# selected_row PICTURE GEOMETRY: the text of the selected row in that part of the screen: the
# band of $SELECTION at least 60 pixels wide (icons are narrower), its text made dark on light
# for Tesseract when $SELECTION_NEGATE says it is light on dark. Empty when no row has it.
selected_row() {
    local band w h x y
    convert "$1" -crop "$2" +repage "$E2E_BASE/content.png"
    band=$(convert "$E2E_BASE/content.png" -fuzz 4% -fill black +opaque "$SELECTION" -fill white -opaque "$SELECTION" \
        -morphology Erode rectangle:60x1 -format '%@' info: 2>/dev/null)
    [[ $band =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
    [ "$h" -ge 10 ] || return 0 # the erosion leaves a whole picture without the colour as 0x0 or 1x1
    # The erosion took 30 pixels off either end.
    convert "$E2E_BASE/content.png" -crop "$((w + 60))x${h}+$((x > 30 ? x - 30 : 0))+$y" +repage $SELECTION_NEGATE \
        -resize 300% "$E2E_BASE/row.png"
    timeout 60 tesseract "$E2E_BASE/row.png" - --psm 7 2>/dev/null | tr '\n' ' '
}
# The selection's colour, as the views paint the selected row of the focused view, with white text.
SELECTION="rgb(48,140,198)" SELECTION_NEGATE=-negate
# The side panel (its right-hand 340 pixels, below the toolbar), the content between the
# sidebar and the panel with its selected row, and the path bar at the bottom, read from one
# picture.
read_screen() {
    local picture content
    picture=$(shot "$1")
    content="$((WIDTH - 210 - 340))x$((HEIGHT - 60 - 40))+$((X + 210))+$((Y + 60))"
    PANEL_TEXT=$(read_region "$picture" "340x$((HEIGHT - 60))+$((X + WIDTH - 340))+$((Y + 60))")
    CONTENT_TEXT=$(read_region "$picture" "$content")
    SELECTED_TEXT=$(selected_row "$picture" "$content")
    PATH_TEXT=$(read_region "$picture" "$((WIDTH - 210 - 340))x30+$((X + 210))+$((Y + HEIGHT - 30))")
}
# screen_shows SHOT TEST: once the screen has settled, whether the texts read pass the shell
# test; what arrives late (a listing, the panel's facts) is read again after the next settle.
screen_shows() {
    local i
    for ((i = 0; i < 4; i++)); do
        wait_idle 20
        read_screen "$1"
        eval "$2" && return 0
    done
    return 1
}
# The Info tab describes the file: its name above the kind of an MP3 (the folder would read
# "home" and "Folder").
INFO_NAMES_FILE='grep -qiE "Sunrise Song\.mp3 .*Kind MP3 audio" <<<"$PANEL_TEXT"'
SONG_SELECTED='grep -qi "Sunrise Song" <<<"$SELECTED_TEXT"'
# The path bar ends at the selected item: home › Music › Sunrise Song.mp3.
PATH_TO_SONG='grep -qiE "home.*Music.*Sunrise Song" <<<"$PATH_TEXT"'
# Names only Music holds.
MUSIC_LISTED='grep -qi "Evening Waltz" <<<"$CONTENT_TEXT" && grep -qi "Morning Rain" <<<"$CONTENT_TEXT" && grep -qi "Zephyr Night" <<<"$CONTENT_TEXT"'

# A click on the space below the rows gives the tree the keyboard; typing selects Music.
click "$win" 500 $((HEIGHT - 80))
type_text "$win" Music
key "$win" Right # Music expands
wait_idle
key "$win" Right Down Down    # its first item, then down to Sunrise Song.mp3
screen_shows viewsel-tree "$INFO_NAMES_FILE && $SONG_SELECTED" \
    || fail "in the tree, the Info tab does not name Sunrise Song.mp3 or it is not the selected row: panel: $PANEL_TEXT; selected row: $SELECTED_TEXT"
eval "$MUSIC_LISTED" || fail "the tree does not show Music's items: $CONTENT_TEXT"
eval "$PATH_TO_SONG" || fail "the path bar does not end at Music › Sunrise Song.mp3: $PATH_TEXT"
pass "the tree: Music expanded, Sunrise Song.mp3 selected (${SELECTED_TEXT% }), the Info tab names it"

# The column view: opened down to Music, whose column lists its files with the song selected;
# the window still shows home.
key "$win" ctrl+3
wait_idle
screen_shows viewsel-columns "$INFO_NAMES_FILE && $SONG_SELECTED && $MUSIC_LISTED" \
    || fail "the columns lost the selection: panel: $PANEL_TEXT; columns: $CONTENT_TEXT; selected row: $SELECTED_TEXT"
eval "$PATH_TO_SONG" || fail "the path bar does not end at Music › Sunrise Song.mp3: $PATH_TEXT"
[ "$(window_title "$win")" = "home — ~" ] || fail "the window went to $(window_title "$win")"
pass "the columns: Music's column with Sunrise Song.mp3 selected (${SELECTED_TEXT% }), the Info tab still names it; path bar: ${PATH_TEXT% }"

# Scrolled to its left end, the columns show home's column with Music marked as the folder
# the next column lists (the grey of a column without the keyboard).
after_change xdotool mousemove --window "$win" 400 300 click --repeat 10 6
SELECTION="rgb(221,221,221)" SELECTION_NEGATE=""
screen_shows viewsel-columns-home 'grep -q "Music" <<<"$SELECTED_TEXT" && grep -qi "Documents" <<<"$CONTENT_TEXT"' \
    || fail "home's column does not mark Music: $CONTENT_TEXT; marked row: $SELECTED_TEXT"
pass "home's column marks Music (${SELECTED_TEXT% })"
quit_velto "$win"
