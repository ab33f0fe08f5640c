#!/usr/bin/env bash
# Many windows on a real X server, with the trace's stall watchdog set to 100 ms:
# - a saved session of 400 windows brings back 10, one after another, with a note, and the
#   windows already up keep answering meanwhile;
# - Ctrl+N three times opens three windows on the folder shown, none of them stalling.
# Once the first window is up, no "MAIN STALL" may be traced in which the main thread worked
# for over 100 ms. The snapshot harness only turns the trace on here: its capture (which
# renders every window) is put off past the test.
# Usage: manywindows.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is not installed"; exit 77; }
start_display

trace="$E2E_HOME/.cache/VeltoBuild/debug.log"
mkdir -p "$(dirname "$trace")"
watched=(-VeltoSnapshot e2e -VeltoSnapshotDelay 3600 -VeltoStallLimit 100)

trace_lines() { wc -l <"$trace" 2>/dev/null || echo 0; }
# A stall counts when the main thread itself ran for over 100 ms of it: on a loaded machine
# an idle velto may also wait that long for a processor, which is no work of its own.
no_stalls_after() {
    local stalls found
    stalls=$(tail -n +"$(($1 + 1))" "$trace" 2>/dev/null | grep "MAIN STALL" || true)
    [ -z "$stalls" ] || echo "stalls (load $(cut -d' ' -f1 /proc/loadavg)): $(tr '\n' ' ' <<<"$stalls")"
    found=$(awk 'match($0, /\(busy [0-9.]+s\)/) { busy = substr($0, RSTART + 6, RLENGTH - 8); if (busy + 0 > 0.10) print }' <<<"$stalls")
    [ -z "$found" ] || fail "$2 stalled the window: $found"
}
# The browser windows on screen (titled "name — place"), one X id a line.
browser_windows() {
    local id
    for id in $(velto_windows); do
        case "$(window_title "$id")" in *" — "*) printf '%s\n' "$id" ;; esac
    done
}
stop_velto() {
    kill "$VELTO_PID" 2>/dev/null || true
    wait "$VELTO_PID" 2>/dev/null || true
}

# --- A saved session of 400 windows ---------------------------------------------------------
mkdir -p "$E2E_HOME/Session"
python3 - "$E2E_CONF" "$E2E_HOME/Session" <<'PY'
import json, os, sys, uuid, urllib.parse
conf, base = sys.argv[1], sys.argv[2]
windows = []
for w in range(400):
    tabs = []
    for t in range(3):
        name = f"w{w}-t{t}"
        os.makedirs(os.path.join(base, name), exist_ok=True)
        tabs.append({"id": str(uuid.uuid4()), "folder": "file://" + urllib.parse.quote(os.path.join(base, name))})
    windows.append({"tabs": tabs, "current": 1})
text = json.dumps(windows).replace('\\', '\\\\').replace('"', '\\"')
with open(conf, "w") as f:
    f.write('[General]\naskedDefaultViewer=true\nbrowserWindows="' + text + '"\n')
PY
rm -f "$trace"
start_velto "${watched[@]}"
win=$(wait_window)
first_up=$(trace_lines)
wait_for '[ "$(browser_windows | wc -l)" -eq 10 ]' 60
wait_idle
shot manywindows-session >/dev/null
[ "$(browser_windows | wc -l)" -eq 10 ] || fail "more than 10 windows came back"
# Each came back as it was: its three tabs, the second one shown.
titles() { local id; for id in $(browser_windows); do window_title "$id"; done; }
for w in 0 4 9; do
    titles | grep -x "w$w-t1 — ~/Session/w$w-t1" >/dev/null || fail "no window shows w$w-t1 (windows: $(titles | tr '\n' ','))"
done
grep -q "left out: Velto reopened 10 of the 400 windows from last time" "$trace" || fail "no note of the windows left out"
no_stalls_after "$first_up" "bringing back the session"
# Once all are back, the record holds the ten, three tabs each.
wait_for '[ "$(tab_count_saved)" -eq 30 ]'
stop_velto
pass "a session of 400 windows brought back 10 as they were, one after another, without a stall"

# --- New Window -----------------------------------------------------------------------------
printf '[General]\naskedDefaultViewer=true\n' >"$E2E_CONF"
mkdir -p "$E2E_HOME/Place"
rm -f "$trace"
start_velto "${watched[@]}" -VeltoFolder "$E2E_HOME/Place"
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Place — ~/Place" ]'
wait_idle
before=$(trace_lines)
for n in 2 3 4; do
    key "$win" ctrl+n
    wait_for "[ \"\$(browser_windows | wc -l)\" -eq $n ]"
done
wait_idle
shot manywindows-new-window >/dev/null
for id in $(browser_windows); do
    [ "$(window_title "$id")" = "Place — ~/Place" ] || fail "a new window shows $(window_title "$id")"
done
no_stalls_after "$before" "New Window"
stop_velto
pass "Ctrl+N three times opened three windows on the folder shown, without a stall"
