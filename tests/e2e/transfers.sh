#!/usr/bin/env bash
# Transfers on a real X server: files another program put on the clipboard are pasted into
# an empty folder; the paste becomes a queued copy, the transfers panel opens below the
# toolbar button and shows the job's progress without taking the keyboard, and the files
# land on disk; a pasted tree of many small files arrives whole and one Ctrl+Z takes it
# away. Then a large copy is stopped from the panel and leaves nothing at the target.
# Usage: transfers.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v xclip >/dev/null 2>&1 || { echo "SKIP: xclip is not installed"; exit 77; }
start_display

src="$E2E_HOME/Source"
dst="$E2E_HOME/Target"
mkdir -p "$src" "$dst"
printf 'small file\n' >"$src/small.txt"
head -c 268435456 /dev/urandom >"$src/quarter.bin"
fallocate -l 4G "$src/large.bin" 2>/dev/null || truncate -s 4G "$src/large.bin"

# The clipboard of another program: file URLs, as file managers put them there.
offer() {
    printf '%s\n' "$@" | sed 's|^|file://|' | xclip -selection clipboard -t text/uri-list -i
}

# The popup of the transfers panel: the visible velto window that is 400 and a bit wide.
panel_window() {
    local id
    for id in $(velto_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -ge 400 ] && [ "$WIDTH" -le 420 ]; then
            printf '%s %s %s %s\n' "$id" "$X" "$Y" "$WIDTH"
            return 0
        fi
    done
    return 1
}

start_velto -VeltoFolder "$dst"
win=$(wait_window)
wait_idle

offer "$src/small.txt" "$src/quarter.bin"
key "$win" ctrl+v
wait_for 'panel_window >/dev/null' 20
wait_for '[ -f "$dst/small.txt" ] && [ "$(stat -c %s "$dst/quarter.bin" 2>/dev/null)" = 268435456 ]' 60
cmp -s "$src/quarter.bin" "$dst/quarter.bin" || fail "the pasted copy differs from its source"
wait_idle
shot transfers-pasted >/dev/null
pass "a paste of files from another program copied them through the queue, with the panel open"

# The panel a paste opened leaves the keyboard to the list: Select All and Delete reach it.
key "$win" ctrl+a
key "$win" Delete
wait_for '[ -z "$(ls -A "$dst")" ]' 30
pass "with the panel open, Ctrl+A and Delete trashed the pasted items"
key "$win" Escape
wait_for '! panel_window >/dev/null' 10

# A tree of many small files pasted through the queue into the emptied folder: every file
# lands with its bytes, and one Ctrl+Z takes the whole copy away again (the copy's undo
# record holds every item) and nothing more.
tree="$E2E_HOME/Tree"
for d in $(seq 1 20); do
    mkdir -p "$tree/d$d"
    for f in $(seq 1 150); do printf 'file %s in %s\n' "$f" "$d" >"$tree/d$d/f$f.txt"; done
done
offer "$tree"
key "$win" ctrl+v
wait_for '[ "$(find "$dst/Tree" -type f 2>/dev/null | wc -l)" = 3000 ]' 60
# The copy gives its top folder the source's mode last, once everything inside is there.
wait_for '[ "$(stat -c %a "$dst/Tree" 2>/dev/null)" = "$(stat -c %a "$tree")" ]' 30
diff -r "$tree" "$dst/Tree" >/dev/null || fail "the pasted tree differs from its source"
wait_idle
key "$win" ctrl+z
wait_for '[ ! -e "$dst/Tree" ]' 60
wait_idle
[ -z "$(ls -A "$dst")" ] || fail "Ctrl+Z after the tree also undid the earlier Move to Trash"
pass "a pasted tree of 3,000 small files arrived whole, and Ctrl+Z took the whole copy away"

quit_velto "$win"

# A second start on another empty folder: paste the large file and stop it from its row
# (the Stop button is the last one at the right of the newest row).
dst="$E2E_HOME/Second"
mkdir -p "$dst"
start_velto -VeltoFolder "$dst"
win=$(wait_window)
wait_idle
offer "$src/large.bin"
key "$win" ctrl+v
wait_for 'panel_window >/dev/null' 20
wait_for '[ -e "$dst/large.bin" ]' 30
read -r _ px py pw < <(panel_window)
shot transfers-running >/dev/null
xdotool mousemove $((px + pw - 29)) $((py + 80)) click 1
sent 1
wait_for '[ ! -e "$dst/large.bin" ]' 60
wait_idle
shot transfers-stopped >/dev/null
leftover=$(find "$dst" -name '.velto-*' | head -n 1)
[ -z "$leftover" ] || fail "a temporary item stayed behind: $leftover"
pass "Stop in the panel ended the large copy and left nothing of it at the target"

key "$win" Escape
wait_for '! panel_window >/dev/null' 10
quit_velto "$win"
