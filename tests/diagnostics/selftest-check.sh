#!/usr/bin/env bash
# selftest-check.sh VELTO [BATCH]: runs "VELTO --selftest" (or only its BATCH, "--selftest=BATCH")
# and checks what a person relies on: exit status 0, "ALL PASSED" as the last line, every
# line in the report format, and no "VeltoSelfTest-" folder left in the home folder.
set -u
velto=$1
batch=${2:-}
out=$(mktemp)
"$velto" --selftest${batch:+=$batch} >"$out" 2>"$out.err"
status=$?
cat "$out"
fail=0
if [ "$status" -ne 0 ]; then echo "selftest exited with $status"; cat "$out.err"; fail=1; fi
if [ "$(tail -n 1 "$out")" != "ALL PASSED" ]; then echo "last line is not ALL PASSED"; fail=1; fi
bad=$(grep -vE '^(PASS  |FAIL  |INFO  |SKIP [^ ]|ALL PASSED$|[0-9]+ FAILED$)' "$out")
if [ -n "$bad" ]; then echo "lines outside the report format:"; echo "$bad"; fail=1; fi
if compgen -G "$HOME/VeltoSelfTest-*" >/dev/null; then echo "fixture folder left behind"; fail=1; fi
rm -f "$out" "$out.err"
exit $fail
