#!/usr/bin/env bash
# The launch snapshot harness with the real velto, offscreen and on a real X server: a staged
# scenario (three items selected, the grid view, the info panel) comes out as a picture and a
# state text, the performance probe writes its summary, and on X the preview key probe
# writes its log before the capture ends the process with status 0. The pictures are copied
# to the screenshot folder.
# Usage: snapshot.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

dir="$E2E_HOME/Staged"
mkdir -p "$dir/Drafts" "$dir/Photos"
printf 'Shopping list\n- apples\n- bread\n' >"$dir/a-notes.txt"
printf 'Plan\n' >"$dir/b-plan.txt"
printf 'ID3' >"$dir/c-song.mp3"
printf 'x\n' >"$dir/d-data.csv"

# run_snapshot PLATFORM NAME ARGS...: one harness run to its end; prints its exit status.
run_snapshot() {
    local platform=$1 name=$2
    shift 2
    velto_env
    local status=0
    timeout 120 env -i "${E2E_ENV[@]}" QT_QPA_PLATFORM="$platform" "$VELTO" -VeltoFolder "$dir" \
        -VeltoSnapshot "$E2E_BASE/$name" -VeltoSnapshotScale 1 -VeltoSelect 3 -VeltoView grid -VeltoPanel info \
        "$@" >>"$E2E_BASE/velto.log" 2>&1 || status=$?
    printf '%s\n' "$status"
}

check_capture() {
    local name=$1 status=$2
    [ "$status" = 0 ] || fail "$name: the harness ended with status $status"
    [ -s "$E2E_BASE/$name" ] || fail "$name: no picture"
    # The PNG signature, read without file(1), which a minimal system lacks.
    [ "$(head -c 8 "$E2E_BASE/$name" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
        || fail "$name: the picture is not a PNG"
    grep -q '^BrowserWindow visible=true frame=' "$E2E_BASE/$name.txt" || fail "$name: no window line"
    grep -q '^\[running=false\] items=6 location=Staged$' "$E2E_BASE/$name.txt" \
        || fail "$name: state text: $(cat "$E2E_BASE/$name.txt")"
    cp "$E2E_BASE/$name" "$SHOTS/snapshot-$name.png"
}

status=$(run_snapshot offscreen offscreen)
check_capture offscreen "$status"
grep -q '^\[running=false\] items=6' "$E2E_BASE/offscreen.txt" || fail "offscreen: no state text"
pass "offscreen: the staged scenario pictured"

status=$(run_snapshot offscreen perf -VeltoPerf "$E2E_BASE/perf-probe.log")
check_capture perf "$status"
grep -Eq '^items=6 view=grid cpu=[0-9]+\.[0-9]{2}s wall=[0-9]+\.[0-9]{2}s maxStall=[0-9]+ms stallTotal=[0-9]+ms$' \
    <(head -n 1 "$E2E_BASE/perf-probe.log") || fail "perf probe summary: $(head -n 1 "$E2E_BASE/perf-probe.log" 2>/dev/null)"
getfattr -n user.velto.perfprobe "$dir" >/dev/null 2>&1 && fail "the probe's attribute outlived the run"
pass "offscreen: the probe's summary, its attribute removed"

start_display
status=$(run_snapshot xcb x11 -VeltoKeyProbe "$E2E_BASE/keys.txt")
check_capture x11 "$status"
grep -q '^start: sel=' "$E2E_BASE/keys.txt" || fail "key probe: no start record: $(head -n 3 "$E2E_BASE/keys.txt")"
grep -q '^audio selected +2.5s: sel=\["c-song.mp3"\]' "$E2E_BASE/keys.txt" || fail "key probe: the audio item was not selected"
grep -q '^down after esc: ' "$E2E_BASE/keys.txt" || fail "key probe: the script did not reach its end"
cp "$E2E_BASE/keys.txt" "$SHOTS/snapshot-keys.txt"
pass "X: picture, state text and the key probe's log"
