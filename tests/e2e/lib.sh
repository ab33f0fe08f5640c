# Real-display test helpers, sourced by the scripts beside this file.
#
# A script runs the real velto on a private Xvfb display with a private HOME and XDG folders,
# drives it with xdotool and checks what it did on disk, in window titles and in screenshots:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"                 # VELTO=path/to/velto, SHOTS=folder for screenshots
#   start_display
#   start_velto                   # extra arguments go to velto (e.g. -VeltoFolder "$dir")
#   run_velto "$dir"              # a second velto in the foreground; its exit status
#   win=$(wait_window)            # the browser window's X id, focused
#   key "$win" ctrl+t
#   wait_for 'tab_count 2'        # polls a shell condition
#   wait_state 'items=3 location=Docs'  # a line of velto's own state file (see below)
#   wait_idle                     # velto handled every key and click sent so far and is idle
#   wait_settled                  # the screen stopped changing: what came in is painted
#   after_change key "$win" alt+v # runs the command, waits for the screen to change and settle
#   shot name                     # $SHOTS/name.png of the whole screen
#   quit_velto "$win"             # Ctrl+Q, waits for the process to end
#   pass "what was shown"         # or fail "why"
#
# Everything started here is stopped on exit, also after a failure: velto, Xvfb, their lock
# file and socket, and the private folders (screenshots stay in $SHOTS). Exit status 77
# means the tools are missing (CTest reports it as skipped).

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../system-xdg.sh"

E2E_PIDS=()
E2E_DISPLAY=""
VELTO_PID=""
E2E_INPUTS=0 # keys and clicks sent to velto through key, type_text, click and xkey

e2e_init() {
    VELTO=${1:?usage: script path/to/velto [screenshot-folder]}
    [[ $VELTO == /* ]] || VELTO="$PWD/$VELTO" # velto runs in a folder of its own
    SHOTS=${2:-${TMPDIR:-/tmp}}
    for tool in Xvfb xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    E2E_BASE=$(mktemp -d "${TMPDIR:-/tmp}/velto-e2e.XXXXXXXX")
    mkdir -p "$SHOTS" "$E2E_BASE/home" "$E2E_BASE/runtime" "$E2E_BASE/tmp"
    chmod 700 "$E2E_BASE/runtime"
    E2E_HOME="$E2E_BASE/home"
    system_xdg "$E2E_BASE/xdg"
    E2E_CONF="$E2E_HOME/.config/Velto/Velto.conf"
    # The default-file-manager question counts as asked, so it never covers the window;
    # a script that shows it removes the line.
    mkdir -p "$(dirname "$E2E_CONF")"
    printf '[General]\naskedDefaultViewer=true\n' >"$E2E_CONF"
    trap stop_all EXIT
}

# xvfb_start FOLDER: starts Xvfb on a free display that the server picks itself (-displayfd):
# it takes the lock file of the number it prints, so scripts running at the same time, here or
# in other checkouts, never share one. Picking a number here first would race between the
# check and the server's start. Sets XVFB_PID and XVFB_DISPLAY (the number, also written to
# FOLDER/display once the server accepts clients); fails with the log in FOLDER/xvfb.log.
# The screen is 1400x900 unless E2E_SCREEN (WIDTHxHEIGHT) says otherwise.
xvfb_start() {
    local folder=$1 n="" i
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1400x900}x24" -nolisten tcp -noreset \
        3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for ((i = 0; i < 200; i++)); do
        read -r n 2>/dev/null <"$folder/display" || n=""
        [[ $n =~ ^[0-9]+$ ]] && [ -S "/tmp/.X11-unix/X$n" ] && break
        n=""
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05 # UNAVOIDABLE: the poll interval of a loop that waits for its condition
    done
    XVFB_DISPLAY=$n
    [ -n "$n" ]
}

# xvfb_remove_lock N PID: a killed server leaves its lock and socket behind; they are removed
# only while the lock still names PID, so another run's server keeps its own.
xvfb_remove_lock() {
    if [ -f "/tmp/.X$1-lock" ] && [ "$(tr -d ' ' <"/tmp/.X$1-lock")" = "$2" ]; then
        rm -f "/tmp/.X$1-lock" "/tmp/.X11-unix/X$1"
    fi
}

start_display() {
    local started=0
    xvfb_start "$E2E_BASE" && started=1
    E2E_PIDS+=("$XVFB_PID")
    [ "$started" = 1 ] || fail "no X display (Xvfb: $(tail -n 3 "$E2E_BASE/xvfb.log"))"
    E2E_DISPLAY=":$XVFB_DISPLAY"
    E2E_XVFB_PID=$XVFB_PID
    export DISPLAY=$E2E_DISPLAY
}

# The environment velto runs in: the private home and XDG folders, the display, and the
# session bus when the script runs under one.
velto_env() {
    E2E_ENV=(HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" XDG_CACHE_HOME="$E2E_HOME/.cache"
        XDG_CONFIG_HOME="$E2E_HOME/.config" XDG_RUNTIME_DIR="$E2E_BASE/runtime" TMPDIR="$E2E_BASE/tmp"
        XDG_DATA_DIRS="$XDG_DATA_DIRS_PRIVATE" XDG_CONFIG_DIRS="$XDG_CONFIG_DIRS_PRIVATE"
        DISPLAY="$E2E_DISPLAY" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 PATH="$PATH")
    if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        E2E_ENV+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
    fi
}

# Starts velto in the background with the private home; its output goes to velto.log. It runs
# in $E2E_BASE/cores with core dumps allowed, so a crash leaves its core there (kept in
# $SHOTS/cores when the script ends) beside the crash report in velto.log.
# It rewrites $E2E_STATE whenever it is idle (see wait_state).
start_velto() {
    velto_env
    mkdir -p "$E2E_BASE/cores"
    E2E_STATE="$E2E_BASE/state"
    rm -f "$E2E_STATE"
    E2E_INPUTS=0
    (
        cd "$E2E_BASE/cores"
        ulimit -c unlimited 2>/dev/null || true
        exec env -i "${E2E_ENV[@]}" VELTO_E2E_STATE="$E2E_STATE" "$VELTO" "$@"
    ) >>"$E2E_BASE/velto.log" 2>&1 &
    VELTO_PID=$!
    E2E_PIDS+=("$VELTO_PID")
}

# crash_report: when velto crashed, its report from velto.log with the frames inside velto
# named (addr2line), and where its core was kept. Nothing otherwise.
crash_report() {
    local log="${E2E_BASE:-/nonexistent}/velto.log" line object offset core kept
    grep -q "^Velto crashed: " "$log" 2>/dev/null || return 0
    echo "velto crashed; its report:" >&2
    sed -n '/^Velto crashed: /,/^End of the crash report\./p' "$log" | while IFS= read -r line; do
        if [[ $line =~ ^(.*)\(\+(0x[0-9a-f]+)\)\[ ]] && command -v addr2line >/dev/null 2>&1; then
            object=${BASH_REMATCH[1]} offset=${BASH_REMATCH[2]}
            echo "  $line  $(addr2line -f -C -p -e "$object" "$offset" 2>/dev/null)" >&2
        else
            echo "  $line" >&2
        fi
    done
    for core in "$E2E_BASE"/cores/core*; do
        [ -f "$core" ] || continue
        mkdir -p "$SHOTS/cores"
        kept="$SHOTS/cores/$(basename "$0" .sh)-$(basename "$core")"
        mv "$core" "$kept" && echo "its core: $kept (gdb $VELTO $kept)" >&2
    done
}

# run_velto ARGS...: a further velto in the foreground, as a second start from a terminal;
# returns its exit status (124 when it did not end within 30 s).
run_velto() {
    velto_env
    timeout 30 env -i "${E2E_ENV[@]}" "$VELTO" "$@" >>"$E2E_BASE/velto.log" 2>&1
}

# start_sshd: a throw-away OpenSSH server on 127.0.0.1 (tests/support/sshd.sh), run as this
# user, stopped with everything else. Its client comes first on PATH, so velto's ssh reaches it
# as "velto-test"; SSHD_DIR holds its files, SSHD_HOME the server side's home folder. Skips the
# script (77) when no server can run here, saying why. Call it before start_velto.
start_sshd() {
    SSHD_DIR="$E2E_BASE/sshd"
    local out
    if ! out=$("$(dirname "${BASH_SOURCE[0]}")/../support/sshd.sh" start "$SSHD_DIR" 2>&1); then
        echo "SKIP: $out"
        exit 77
    fi
    E2E_PIDS+=("$(cat "$SSHD_DIR/pid")")
    # shellcheck disable=SC1091
    source "$SSHD_DIR/env"
    SSHD_HOME=$VELTO_SSHD_HOME
    export PATH="$SSHD_DIR/bin:$PATH"
}

# start_chat_server SCRIPT: the project's scripted chat server on 127.0.0.1, answering from the
# JSON array in SCRIPT (see tests/support/chat_server_main.cpp), and Velto's AI settings
# (config.json) pointing at it with the model "local-model". Each request the server gets is
# one JSON line in $CHAT_LOG, written before it is answered.
start_chat_server() {
    local server
    server="$(dirname "$VELTO")/tests/support/velto-chat-server"
    [ -x "$server" ] || fail "no chat server program at $server"
    CHAT_LOG="$E2E_BASE/chat-requests.jsonl"
    : >"$CHAT_LOG"
    "$server" --script "$1" --port-file "$E2E_BASE/chat-port" --log "$CHAT_LOG" >"$E2E_BASE/chat.log" 2>&1 &
    E2E_PIDS+=("$!")
    wait_for '[ -s "$E2E_BASE/chat-port" ]'
    CHAT_PORT=$(cat "$E2E_BASE/chat-port")
    mkdir -p "$E2E_HOME/.local/share/Velto"
    chmod 700 "$E2E_HOME/.local/share/Velto"
    printf '{"baseURL": "http://127.0.0.1:%s/v1", "model": "local-model", "apiKey": ""}\n' "$CHAT_PORT" \
        >"$E2E_HOME/.local/share/Velto/config.json"
    chmod 600 "$E2E_HOME/.local/share/Velto/config.json"
}

# How many requests the chat server has received.
chat_requests() { wc -l <"$CHAT_LOG"; }

# Prints the X id of velto's first visible window, once it is mapped, and gives it the
# keyboard (there is no window manager to do it).
wait_window() {
    local id
    id=$(timeout 30 xdotool search --sync --onlyvisible --pid "$VELTO_PID" --class velto 2>/dev/null | head -n 1) \
        || fail "velto showed no window within 30 s (log: $(tail -n 5 "$E2E_BASE/velto.log"))"
    [ -n "$id" ] || fail "velto showed no window"
    xdotool windowfocus --sync "$id"
    printf '%s\n' "$id"
}

# The visible top-level windows of velto, one X id a line.
velto_windows() {
    xdotool search --onlyvisible --pid "$VELTO_PID" --class velto 2>/dev/null || true
}

window_title() { xdotool getwindowname "$1"; }

# key WINDOW COMBO...: focuses the window, then types the key combinations (xdotool names:
# ctrl+t, ctrl+shift+Tab, Return, alt+Left).
key() {
    local id=$1; shift
    xdotool windowfocus --sync "$id"
    xkey --clearmodifiers "$@"
}

# xkey [--clearmodifiers] COMBO...: xdotool key to whatever has the keyboard (a menu, a
# sheet), counted for wait_idle: each key of a combination is one release.
xkey() {
    local combo plus
    xdotool key "$@"
    for combo in "$@"; do
        [[ $combo == --* ]] && continue
        plus=${combo//[^+]/}
        E2E_INPUTS=$((E2E_INPUTS + 1 + ${#plus}))
    done
}

# sent N: N more keys or clicks went to velto through xdotool directly (a wheel turn is none).
sent() { E2E_INPUTS=$((E2E_INPUTS + $1)); }

type_text() {
    local id=$1; shift
    xdotool windowfocus --sync "$id"
    xdotool type --delay 20 "$*"
    # A key a character, and Shift for the upper case and the shifted signs of a US keyboard.
    local text="$*" shifted
    shifted=${text//[^A-Z~!@#$%^&*()_+{\}|:\"<>?]/}
    E2E_INPUTS=$((E2E_INPUTS + ${#text} + ${#shifted}))
}

# click WINDOW X Y [BUTTON]: a click (left unless BUTTON says 3) at a point relative to the window.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
    E2E_INPUTS=$((E2E_INPUTS + 1))
}

# shot NAME: a PNG of the whole screen in $SHOTS; prints its path.
shot() {
    local file="$SHOTS/$1.png"
    import -display "$E2E_DISPLAY" -window root "$file"
    printf '%s\n' "$file"
}

# wait_for CONDITION [SECONDS]: evaluates the shell condition every 0.1 s until it holds.
wait_for() {
    local condition=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 10; i++)); do
        if eval "$condition"; then return 0; fi
        sleep 0.1
    done
    fail "timed out after ${limit} s waiting for: $condition"
}

# Velto's state file, written when its event loop is idle and its work pools are drained (only
# when the text changed; see src/app/IdleStateFile.h). Lines such as:
#   input=12                       keys released (modifiers too) and clicks handled so far
#   windows=1 active="Docs — ~/Docs" modal=-
#   popup="Tools" item="Compare Folders…"   (popup=- when no menu is open)
#   focus=QLineEdit text="Proj"
#   tabs=2 size=1024x640 view=list loading=false path=/home/…/Docs   (the key tab's window)
#   names=a.txt/b.txt/c.txt (the items in the order shown, up to 50)
#   selection=a.txt/b.txt   renaming=-   sheet=palette   filter=""   sidepanel=info
#   [assistant] … (the transcripts)   [answer] …   [PLAN] …   [running=false] items=3 location=Docs
state_text() { cat "$E2E_STATE" 2>/dev/null || true; }

# wait_state PATTERN [SECONDS]: waits until a line of the state file matches the extended
# regular expression (grep -E), polling every 0.05 s; on a timeout it fails with the last state.
wait_state() {
    local pattern=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 20; i++)); do
        grep -qE -- "$pattern" "$E2E_STATE" 2>/dev/null && return 0
        sleep 0.05 # UNAVOIDABLE: the poll interval of a loop that waits for its condition
    done
    fail "timed out after ${limit} s waiting for the state line: $pattern
the last state:
$(state_text)"
}

# wait_state_gone PATTERN [SECONDS]: waits until no line of the state file matches.
wait_state_gone() {
    local pattern=$1 limit=${2:-20} i
    for ((i = 0; i < limit * 20; i++)); do
        [ -f "$E2E_STATE" ] && ! grep -qE -- "$pattern" "$E2E_STATE" 2>/dev/null && return 0
        sleep 0.05 # UNAVOIDABLE: the poll interval of a loop that waits for its condition
    done
    fail "timed out after ${limit} s waiting for the state line to go: $pattern
the last state:
$(state_text)"
}

# state_inputs: the "input=" count of the state file (0 before the first write).
state_inputs() { sed -n 's/^input=//p' "$E2E_STATE" 2>/dev/null | head -n 1 | grep -E '^[0-9]+$' || echo 0; }

# inputs_lost: the keys last sent closed the window that had the keyboard, so their releases
# reached no window of velto's; once the script has seen the window go, the count starts again
# from what velto saw.
inputs_lost() { E2E_INPUTS=$(state_inputs); }

# wait_idle [SECONDS]: waits until velto has handled every key and click sent through key,
# type_text, click and xkey (its "input=" count reached E2E_INPUTS) and is idle again, so what
# they started (a listing, a menu, a sheet) is shown. PATTERN-free: for a settled window
# before a picture or a check on disk.
wait_idle() {
    local limit=${1:-20} i
    for ((i = 0; i < limit * 20; i++)); do
        [ "$(state_inputs)" -ge "$E2E_INPUTS" ] && [ -f "$E2E_STATE" ] && ! grep -q '^workers=busy' "$E2E_STATE" && return 0
        sleep 0.05 # UNAVOIDABLE: the poll interval of a loop that waits for its condition
    done
    fail "timed out after ${limit} s waiting for velto to handle $E2E_INPUTS keys and clicks
the last state:
$(state_text)"
}

# screen_grab FILE: the whole screen as a picture (PPM: quick to write and to compare).
screen_grab() { import -display "$E2E_DISPLAY" -window root "$1" 2>/dev/null; }

# pixels_changed A B: how many pixels differ between two pictures of the same size.
pixels_changed() {
    { compare -metric AE "$1" "$2" null: 2>&1 || true; } | awk '{ printf "%d\n", $1 + 0 }'
}

# A text cursor blinking in a field changes a few dozen pixels: that much is no change.
E2E_STILL_PIXELS=80

# screen_still: whether the screen has stayed as it was (within E2E_STILL_PIXELS) for half a
# second, over the calls since the last settle_reset.
settle_reset() { rm -f "$E2E_BASE/settle-first.ppm"; }
screen_still() {
    screen_grab "$E2E_BASE/settle-now.ppm"
    if [ ! -f "$E2E_BASE/settle-first.ppm" ] \
        || [ "$(pixels_changed "$E2E_BASE/settle-first.ppm" "$E2E_BASE/settle-now.ppm")" -gt "$E2E_STILL_PIXELS" ]; then
        mv "$E2E_BASE/settle-now.ppm" "$E2E_BASE/settle-first.ppm"
        E2E_SETTLED_SINCE=$(date +%s%N)
        return 1
    fi
    [ $(($(date +%s%N) - E2E_SETTLED_SINCE)) -ge 500000000 ]
}

# wait_settled [SECONDS]: waits until the screen has stopped changing, so what arrives off
# the main thread (a listing, thumbnails, a preview's page, a menu) is painted before a
# picture or the next step.
wait_settled() {
    settle_reset
    wait_for 'screen_still' "${1:-30}"
}

# after_change COMMAND...: runs the command (a key, a click) and waits until the screen shows
# something else and has settled again: the menu, sheet or view it opens is painted.
after_change() {
    screen_grab "$E2E_BASE/change-before.ppm"
    "$@"
    wait_for 'screen_grab "$E2E_BASE/change-now.ppm"
              [ "$(pixels_changed "$E2E_BASE/change-before.ppm" "$E2E_BASE/change-now.ppm")" -gt "$E2E_STILL_PIXELS" ]'
    wait_settled
}

# The saved browser windows, as Velto keeps them for the next launch.
saved_windows() {
    [ -f "$E2E_CONF" ] || return 0
    sed -n 's/^browserWindows=//p' "$E2E_CONF"
}

# How many tabs the saved record lists, over all windows.
tab_count_saved() { saved_windows | grep -o '\\"folder\\"' | wc -l; }

# Quits velto with Ctrl+Q and waits for the process to end.
quit_velto() {
    key "$1" ctrl+q
    wait_for "! kill -0 $VELTO_PID 2>/dev/null" 20
    wait "$VELTO_PID" 2>/dev/null || true
}

pass() { echo "PASS  $*"; }

fail() {
    echo "FAIL  $*" >&2
    [ -f "${E2E_BASE:-/nonexistent}/velto.log" ] && sed 's/^/velto: /' "$E2E_BASE/velto.log" | tail -n 20 >&2
    crash_report
    E2E_REPORTED=1
    exit 1
}

stop_all() {
    local status=$? pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    [ -n "${E2E_REPORTED:-}" ] || crash_report
    [ -n "$E2E_DISPLAY" ] && xvfb_remove_lock "${E2E_DISPLAY#:}" "${E2E_XVFB_PID:-}"
    # A share gvfs still shows is unmounted first and never descended into.
    if [ -n "${E2E_BASE:-}" ]; then
        umount -l "$E2E_BASE/runtime/gvfs" 2>/dev/null || fusermount3 -u -z "$E2E_BASE/runtime/gvfs" 2>/dev/null || true
        rm -rf --one-file-system "$E2E_BASE"
    fi
    exit "$status"
}

# start_wm: openbox with its default configuration (no panel, no desktop) on the script's
# display, so windows are framed, placed and moved as on a desktop; stopped with everything
# else. Waits until it manages windows (it names itself on the root window). Skips the
# script (77) when openbox is not installed. Call it after start_display.
start_wm() {
    command -v openbox >/dev/null 2>&1 || { echo "SKIP: openbox is not installed"; exit 77; }
    command -v xprop >/dev/null 2>&1 || { echo "SKIP: xprop is not installed"; exit 77; }
    mkdir -p "$E2E_BASE/wm"
    env HOME="$E2E_BASE/wm" XDG_CONFIG_HOME="$E2E_BASE/wm/config" XDG_CACHE_HOME="$E2E_BASE/wm/cache" \
        DISPLAY="$E2E_DISPLAY" openbox --sm-disable >"$E2E_BASE/wm.log" 2>&1 &
    E2E_PIDS+=("$!")
    wait_for 'xprop -display "$E2E_DISPLAY" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
}

# go_to_folder WINDOW PATH: Go to Folder (Ctrl+Shift+G) with PATH typed into its sheet and
# Return; waits until the sheet has closed.
go_to_folder() {
    local id=$1 sheet
    key "$id" ctrl+shift+g
    wait_for "[ \"\$(velto_windows | wc -l)\" -ge 2 ]"
    sheet=$(velto_windows | grep -v "^$id\$" | head -n 1)
    xdotool windowfocus --sync "$sheet"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    wait_for "[ \"\$(velto_windows | wc -l)\" -eq 1 ]"
    xdotool windowfocus --sync "$id"
}

# screen_text PICTURE [GEOMETRY]: the words OCR reads in a picture (or in the part GEOMETRY,
# WIDTHxHEIGHT+X+Y, of it), grey and scaled up for it; one thread, so a busy machine reads it
# in seconds.
screen_text() {
    local crop=()
    [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
    convert "$1" "${crop[@]}" -colorspace Gray -resize 200% "$E2E_BASE/ocr.png"
    OMP_THREAD_LIMIT=1 timeout 120 tesseract "$E2E_BASE/ocr.png" - --psm 6 2>/dev/null || true
}
