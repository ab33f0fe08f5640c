#!/usr/bin/env bash
# The crash catcher the other real-display cases run under: velto, hit by SIGSEGV while its
# window is up, writes its crash report (the crashing thread's frames) to its log and still
# dies of that signal; the report names functions inside velto, and the core is kept where
# the system writes cores to a file.
# Usage: crash.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

start_velto
win=$(wait_window)
wait_idle
shot crash-before >/dev/null

kill -SEGV "$VELTO_PID"
status=0
wait "$VELTO_PID" || status=$?
[ "$status" -eq $((128 + 11)) ] || fail "velto ended with status $status, not by SIGSEGV"
grep -q "^Velto crashed: signal 11 (SEGV)$" "$E2E_BASE/velto.log" || fail "no crash report in the log"
grep -q "^End of the crash report.$" "$E2E_BASE/velto.log" || fail "the crash report is cut short"
pass "SIGSEGV left the crash report in velto's log and the process died of it"

report=$(crash_report 2>&1)
E2E_REPORTED=1
if command -v addr2line >/dev/null 2>&1; then
    grep -q "main at \|main$\| main " <<<"$report" || fail "the frames inside velto are not named: $report"
    pass "the report names velto's own frames (addr2line)"
fi
pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo "|")
if [[ $pattern != "|"* ]] && [ "$(ulimit -H -c)" != 0 ]; then
    grep -q "its core: " <<<"$report" || fail "no core was kept (core_pattern $pattern): $report"
    kept=$(sed -n 's/^its core: \([^ ]*\).*/\1/p' <<<"$report")
    [ -s "$kept" ] || fail "the kept core \"$kept\" is empty or missing"
    pass "the core was kept: $kept"
    rm -f "$kept" # this crash was made on purpose
fi
