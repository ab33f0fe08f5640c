#!/usr/bin/env bash
# Upload… and Compress on a real X server. In a local folder, Compress on three selected
# files makes Archive.zip, and the Activity window (Ctrl+Shift+L) shows its entry with the
# line "3 items → Archive.zip" (read back with tesseract, and in the activity file). Then,
# browsing a real sshd on 127.0.0.1, the remote toolbar's Upload button opens a chooser on
# the local folder where a folder is chosen like a file: the folder, its subfolder and their
# files arrive on the server's disk unchanged. Screenshots of each step.
# Usage: uploadcompress.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in zip unzip tesseract; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
start_sshd
start_display

local_dir="$E2E_HOME/Local"
remote="$SSHD_HOME/Box"
mkdir -p "$local_dir/Album/Inner" "$remote"
for n in 1 2 3; do printf 'note %s\n' "$n" >"$local_dir/notes-$n.txt"; done
printf 'first picture\n' >"$local_dir/Album/one.txt"
head -c 200000 /dev/urandom >"$local_dir/Album/Inner/two.bin"

# window_named TITLE: the X id of velto's visible window with exactly this title. A window
# that closes while it is asked about is no match.
window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id" 2>/dev/null)" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

start_velto -VeltoFolder "$local_dir" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
wait_idle

# --- Compress, and its line in the Activity window ---------------------------------------
# The rows, folders first, then by name, 23 pixels apart: Album, notes-1 … notes-3.
row_y() { echo $((78 + 23 * $1)); }
click "$win" 300 "$(row_y 1)"
xdotool keydown shift mousemove --window "$win" 300 "$(row_y 3)" click 1 keyup shift
sent 1
click "$win" 300 "$(row_y 2)" 3
wait_idle
shot uploadcompress-item-menu >/dev/null
# "Compress" is the eighth entry, 166 pixels below the pointer (see archives.sh).
xdotool mousemove --window "$win" 360 $(($(row_y 2) + 166)) click 1
sent 1
wait_for '[ -f "$local_dir/Archive.zip" ]' 60
listed=$(unzip -Z1 "$local_dir/Archive.zip" | sort | tr '\n' ' ')
[ "$listed" = "notes-1.txt notes-2.txt notes-3.txt " ] || fail "Archive.zip holds: $listed"
pass "Compress on three files made Archive.zip holding them"

activity_file="$E2E_HOME/.local/share/Velto/activity.jsonl"
wait_for '[ -f "$activity_file" ] && grep -q "\"Compress\"" "$activity_file"'
grep '"Compress"' "$activity_file" | grep -qF '3 items → Archive.zip' \
    || fail "the Compress entry has no detail line: $(grep '"Compress"' "$activity_file")"

key "$win" ctrl+shift+l
wait_for 'window_named Activity >/dev/null'
activity=$(window_named Activity)
xdotool windowfocus --sync "$activity"
wait_idle
shot uploadcompress-activity >/dev/null
# The newest entry is at the top of the list: read the window's upper part.
eval "$(xdotool getwindowgeometry --shell "$activity")"
import -display "$E2E_DISPLAY" -window root -crop "${WIDTH}x260+${X}+${Y}" "$E2E_BASE/activity.png"
convert "$E2E_BASE/activity.png" -scale 200% "$SHOTS/uploadcompress-activity-top.png"
read_activity() { OMP_THREAD_LIMIT=1 timeout 60 tesseract "$SHOTS/uploadcompress-activity-top.png" - 2>/dev/null | tr '\n' ' '; }
text=$(read_activity)
[[ $text == *"3 items"*"Archive.zip"* ]] || fail "the Activity window shows no \"3 items → Archive.zip\" line; it reads: $text"
pass "the Activity window shows Compress with \"3 items → Archive.zip\" (screenshot uploadcompress-activity)"
key "$activity" Escape
wait_for '! window_named Activity >/dev/null'

# --- Upload… of a folder -------------------------------------------------------------------
xdotool windowfocus --sync "$win"
key "$win" ctrl+alt+k
wait_idle
xdotool type --delay 20 "sftp://127.0.0.1$remote"
xkey --clearmodifiers Return
wait_for '[ "$(window_title "$win")" = "127.0.0.1" ]' 30
wait_settled # the server's listing comes through ssh, which the state file does not follow
shot uploadcompress-remote >/dev/null

# The toolbar ends with New Folder, Upload, Download, Refresh and Disconnect (x 813).
click "$win" "${UPLOAD_X:-717}" 67
wait_for 'window_named "Upload to 127.0.0.1:$remote" >/dev/null' 20
chooser=$(window_named "Upload to 127.0.0.1:$remote")
xdotool windowfocus --sync "$chooser"
wait_idle
# It lists the pane's local folder; the folder is chosen by its name, as a file would be.
xdotool type --delay 20 "Album"
wait_idle
shot uploadcompress-chooser >/dev/null
xkey --clearmodifiers Return
wait_for '! window_named "Upload to 127.0.0.1:$remote" >/dev/null' 20
wait_for '[ -f "$remote/Album/Inner/two.bin" ] && cmp -s "$local_dir/Album/Inner/two.bin" "$remote/Album/Inner/two.bin"' 60
cmp -s "$local_dir/Album/one.txt" "$remote/Album/one.txt" || fail "Album/one.txt arrived changed"
[ -d "$remote/Album/Inner" ] || fail "the subfolder did not arrive as a folder"
wait_idle
shot uploadcompress-uploaded >/dev/null
pass "Upload… sent the folder Album with its subfolder to the server (screenshot uploadcompress-uploaded)"
quit_velto "$win"
