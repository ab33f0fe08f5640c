#!/usr/bin/env bash
# Hostile files and requests on a real X server, with the trace's stall watchdog set to 100 ms:
# - a Velto.conf grown past its bound (a 100 MB value) is left alone and velto starts;
# - a second `velto` handing over 2,000 folders opens 20 tabs, with a note;
# - Space on an .mp4 that is an HLS playlist whose segment is a FIFO shows why it can't play;
# - the crumb menu of a folder named with a byte that is not UTF-8 and a skull: "Open in
#   Terminal" starts the terminal in that very folder, and the shell-quoted path it copies,
#   pasted into rmdir, removes that folder and not its twin.
# None of it may stall the window: no "MAIN STALL" in which the main thread worked for over
# 100 ms, once the first window is up.
# A saved session of many windows and New Window are checked in manywindows.sh.
# Usage: hostile.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in xclip python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_display

trace="$E2E_HOME/.cache/VeltoBuild/debug.log"
mkdir -p "$(dirname "$trace")"
# The trace on, stalls over 100 ms traced.
watched=(-VeltoSnapshot e2e -VeltoStallLimit 100)

# Stalls traced after line $1 of the trace.
stalls_after() { tail -n +"$(($1 + 1))" "$trace" 2>/dev/null | grep "MAIN STALL" || true; }
trace_lines() { wc -l <"$trace" 2>/dev/null || echo 0; }
# A stall counts when the main thread itself ran for over 100 ms of it: on a loaded machine
# an idle velto may also wait that long for a processor, which is no work of its own.
no_stalls_after() {
    local stalls found
    stalls=$(stalls_after "$1")
    [ -z "$stalls" ] || echo "stalls (load $(cut -d' ' -f1 /proc/loadavg)): $(tr '\n' ' ' <<<"$stalls")"
    found=$(awk 'match($0, /\(busy [0-9.]+s\)/) { busy = substr($0, RSTART + 6, RLENGTH - 8); if (busy + 0 > 0.10) print }' <<<"$stalls")
    [ -z "$found" ] || fail "$2 stalled the window: $found"
}

# --- Velto.conf past its bound --------------------------------------------------------------
{
    printf '[General]\naskedDefaultViewer=true\nviewMode=grid\nhuge='
    head -c 104857600 /dev/zero | tr '\0' 'x'
    printf '\n'
} >"$E2E_CONF"
size_before=$(stat -c %s "$E2E_CONF")
start_velto "${watched[@]}"
win=$(wait_window)
wait_for 'grep -q "settings: Velto.conf is larger than" "$trace"'
wait_idle
shot hostile-huge-settings >/dev/null
quit_velto "$win"
[ "$(stat -c %s "$E2E_CONF")" = "$size_before" ] || fail "the oversized Velto.conf was changed"
pass "a 100 MB Velto.conf was left alone: velto started on its defaults and said why in the trace"

# --- 2,000 folders handed over --------------------------------------------------------------
printf '[General]\naskedDefaultViewer=true\n' >"$E2E_CONF"
mkdir -p "$E2E_HOME/Many"
args=()
for i in $(seq 1 2000); do
    mkdir -p "$E2E_HOME/Many/folder-$i"
    args+=("$E2E_HOME/Many/folder-$i")
done
rm -f "$trace"
start_velto "${watched[@]}"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "home — ~" ]'
wait_idle
before=$(trace_lines)
run_velto "${args[@]}" || fail "the second velto exited with $?"
wait_for '[ "$(tab_count_saved)" -eq 20 ]'
wait_for 'grep -q "left out: Velto showed 20 of the 2,000 items handed to it" "$trace"'
wait_idle
shot hostile-handover-note >/dev/null
no_stalls_after "$before" "the hand-over of 2,000 folders"
quit_velto "$win"
pass "2,000 folders handed over opened 20 tabs and said 1,980 were left out"

# --- An .mp4 that is an HLS playlist whose segment is a FIFO --------------------------------
media="$E2E_HOME/Media"
mkdir -p "$media"
mkfifo "$media/seg.ts"
printf '#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\nseg.ts\n#EXT-X-ENDLIST\n' >"$media/clip.mp4"
rm -f "$trace"
# The hand-over's 20 tabs were saved at its quit: this start opens the media folder alone.
sed -i '/^browserWindows=/d' "$E2E_CONF"
start_velto "${watched[@]}" -VeltoFolder "$media" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Media — ~/Media" ]'
wait_state 'items=2 location=Media'
before=$(trace_lines)
click "$win" 500 620
type_text "$win" clip
key "$win" space
panel=""
wait_for 'panel=$(for id in $(velto_windows); do [ "$(window_title "$id")" = clip.mp4 ] && echo "$id"; done); [ -n "$panel" ]'
wait_idle
shot hostile-hls-preview >/dev/null
key "$panel" Escape
wait_for '[ -z "$(for id in $(velto_windows); do [ "$(window_title "$id")" = clip.mp4 ] && echo "$id"; done)" ]'
# The window still answers: a new tab and back.
key "$win" ctrl+t
wait_for '[ "$(tab_count_saved)" -eq 2 ]'
no_stalls_after "$before" "the HLS playlist's preview"
# Killed outright, velto leaves no child behind.
kill -9 "$VELTO_PID"
wait "$VELTO_PID" 2>/dev/null || true
wait_until '[ -z "$(pgrep -f "ffmpeg.*$media")" ]' 5 || fail "ffmpeg outlived velto: $(pgrep -f "ffmpeg.*$media")"
pass "Space on the HLS .mp4 showed why it can't play; the window answered all along, and nothing outlived velto"

# --- A folder named with a stray byte and a skull: terminal and shell-quoted path ----------
odd=$(printf '%s/\360\237\222\200 x\377' "$E2E_HOME")
twin=$(printf '%s/\360\237\222\200 x\357\277\275' "$E2E_HOME")
decoy=$(printf '%s/?\200 x\377' "$E2E_HOME")
mkdir -p "$odd" "$twin" "$decoy"
fake="$E2E_BASE/fake-terminal"
report="$E2E_BASE/terminal-report"
printf '#!/bin/sh\npwd -P >"%s.part" && mv "%s.part" "%s"\n' "$report" "$report" "$report" >"$fake"
chmod +x "$fake"
printf '[General]\naskedDefaultViewer=true\nterminalApp=%s\n' "$fake" >"$E2E_CONF"
start_velto -VeltoFolder "$odd" -viewMode list
win=$(wait_window)
wait_state 'items=0 location='
wait_idle
shot hostile-odd-folder >/dev/null
# The last crumb of the path bar names the folder; its menu ends with Open in Terminal,
# Add to Shelf and Show in Folder.
crumb_menu() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    click "$win" "$CRUMB_X" $((HEIGHT - 13)) 3
    wait_state_gone '^popup=-'
    wait_idle
}
# The last crumb, "💀 x…", in the path bar under the list (the sidebar takes the left 210 px).
CRUMB_X=${CRUMB_X:-590}
crumb_menu
shot hostile-crumb-menu >/dev/null
xkey --clearmodifiers Up Up Up Return
wait_for '[ -f "$report" ]'
[ "$(cat "$report")" = "$odd" ] || fail "the terminal started in $(cat "$report" | od -c | head -n 2), not in the folder"
pass "Open in Terminal started the terminal in the folder itself, not in its U+FFFD twin"

crumb_menu
xkey --clearmodifiers Up Up Up Up Right
wait_idle
shot hostile-copy-path-as >/dev/null
xkey --clearmodifiers Down Return
wait_state '^popup=-'
wait_for '[ -n "$(xclip -o -selection clipboard 2>/dev/null)" ]'
quoted=$(xclip -o -selection clipboard)
sh -c 'eval "rmdir -- $1"' _ "$quoted" || fail "the shell-quoted path did not name a folder: $quoted"
[ ! -e "$odd" ] || fail "rmdir left the folder: $quoted"
[ -d "$twin" ] && [ -d "$decoy" ] || fail "rmdir removed another folder: $quoted"
pass "the shell-quoted path, pasted into rmdir, removed that folder and neither its twin nor the ? one"
quit_velto "$win"
