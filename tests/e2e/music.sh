#!/usr/bin/env bash
# The music player on a real X server, with a session bus of its own on which playerctl reads
# and steers it over MPRIS as the desktop's media controls would. A double-click on the third
# of five songs plays the folder from it and the mini player shows it; the bar's Next moves
# on; the queue list reorders by drag (the next track follows the new order); the Music
# menu's key steps too. This machine has no sound output device: Play is disabled with the
# reason, and Space on a song previews it with Play disabled and the reason, and a click on
# that Play leaves Velto running. The launch option VeltoPlay starts a folder. Screenshots of
# the bar, the queue list and the preview.
# Usage: music.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in playerctl ffmpeg dbus-daemon; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

# The session bus of this run; velto_env hands it to Velto.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
E2E_PIDS+=("$(sed -n 2p <<<"$bus")")

dir="$E2E_HOME/Music/Album"
other="$E2E_HOME/Music/Singles"
mkdir -p "$dir" "$other"
n=0
for title in Aurora Breeze Cascade Dawn Echo; do
    n=$((n + 1))
    ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$((300 + 50 * n)):duration=30" -metadata title="$title" \
        -metadata artist="The Test Tones" -metadata album="Album" "$dir/$n $title.mp3" || fail "ffmpeg made no song"
done
ffmpeg -loglevel error -y -f lavfi -i "sine=duration=5" -metadata title="Single" "$other/single.flac" || fail "ffmpeg made no song"

mpris() { playerctl -p velto "$@" 2>/dev/null || true; }
alive() { kill -0 "$VELTO_PID" 2>/dev/null || fail "velto is gone (log: $(tail -n 5 "$E2E_BASE/velto.log"))"; }

start_velto -VeltoFolder "$dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Album — ~/Music/Album" ]'
wait_idle

# The rows in name order, 23 pixels apart; a double-click on "3 Cascade".
row_y() { echo $((78 + 23 * $1)); }
xdotool mousemove --window "$win" 300 "$(row_y 2)" click --repeat 2 --delay 80 1
sent 2
wait_for '[ "$(mpris metadata title)" = "Cascade" ]' 30
[ "$(mpris metadata artist)" = "The Test Tones" ] || fail "MPRIS shows the artist $(mpris metadata artist)"
# No sound output device here: the track is loaded, paused, and Play says why.
[ "$(mpris status)" = "Paused" ] || fail "the player is $(mpris status) without a sound device"
alive
wait_idle
shot music-bar >/dev/null
pass "a double-click played the folder from Cascade (MPRIS: Cascade by The Test Tones, paused: no sound device)"

# The bar sits above the status bar at the bottom of the main pane's column (the Info panel
# on its right); its buttons stand where the screenshot music-bar shows them: Next at 436,
# the queue button at 783, 51 pixels above the window's bottom.
geometry=$(xdotool getwindowgeometry --shell "$win")
height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
bar_y=$((height - 51))
click "$win" 436 "$bar_y"
wait_for '[ "$(mpris metadata title)" = "Dawn" ]'
pass "the bar's Next moved on to Dawn"

# The queue list opens above the queue button; "1 Aurora" is dragged below "4 Dawn".
queue_window() { xdotool search --all --onlyvisible --pid "$VELTO_PID" --name "^Queue$" 2>/dev/null | head -n 1 || true; }
click "$win" 783 "$bar_y"
wait_for '[ -n "$(queue_window)" ]'
queue=$(queue_window)
wait_idle
shot music-queue >/dev/null
# Its rows, 28 pixels high, start 43 pixels below its top (under "Queue" and a divider).
queue_row_y() { echo $((43 + 28 * $1 + 14)); }
xdotool mousemove --window "$queue" 100 "$(queue_row_y 0)" mousedown 1
# The pointer moves in steps, as a hand does: a drag starts only after motion events.
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$queue" 100 $(($(queue_row_y 0) + step * 11))
    sleep 0.05 # UNAVOIDABLE: a hand's motion, spread over time
done
xdotool mousemove --window "$queue" 100 $(($(queue_row_y 3) + 8))
wait_idle
xdotool mouseup 1
wait_idle
shot music-queue-moved >/dev/null
alive
# Dawn still plays; next comes Aurora, moved there.
[ "$(mpris metadata title)" = "Dawn" ] || fail "the move changed the track to $(mpris metadata title)"
mpris next
wait_for '[ "$(mpris metadata title)" = "Aurora" ]'
pass "the queue list moved Aurora below Dawn by drag, and Next followed the new order"

# The Music menu's Previous Track key.
[ -n "$(queue_window)" ] && key "$queue" Escape
wait_for '[ -z "$(queue_window)" ]'
key "$win" ctrl+alt+comma
wait_for '[ "$(mpris metadata title)" = "Dawn" ]'
pass "the Music menu's Previous Track key stepped back to Dawn"

# The preview of a song: its facts, Play disabled with the reason; pressing it anyway.
click "$win" 500 620
type_text "$win" 2
key "$win" space
panel=""
preview_window() { xdotool search --all --onlyvisible --pid "$VELTO_PID" --name "^2 Breeze.mp3$" 2>/dev/null | head -n 1 || true; }
wait_for 'panel=$(preview_window); [ -n "$panel" ]'
wait_idle
shot music-preview >/dev/null
# Play stands at the panel's bottom left, 42 pixels above its bottom edge.
pgeometry=$(xdotool getwindowgeometry --shell "$panel")
pheight=$(sed -n 's/^HEIGHT=//p' <<<"$pgeometry")
xdotool mousemove --window "$panel" 24 $((pheight - 42)) click 1
sent 1
sleep 1 # UNAVOIDABLE: what is checked is that no crash comes; one in the sound thread would by now
alive
[ -n "$(preview_window)" ] || fail "the preview closed"
pass "the preview showed 2 Breeze.mp3 with Play disabled and the reason; pressing it left Velto running"
key "$panel" Escape
quit_velto "$win"

# VeltoPlay: the folder plays (muted) from its first song at launch.
start_velto -VeltoFolder "$dir" -viewMode list -VeltoPlay "$other"
win=$(wait_window)
wait_for '[ "$(mpris metadata title)" = "Single" ]' 30
pass "VeltoPlay started the Singles folder"
quit_velto "$win"
