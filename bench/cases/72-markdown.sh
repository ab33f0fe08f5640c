# The assistant's Markdown reading: a 1 MB answer (goal under 0.050 s) and the inputs that
# make naive parsers quadratic, each also at twice its size ("doubled" near 2 is linear).
# No Markdown tool ships with the system to run beside it, so the case stands alone.
# shellcheck shell=bash
out=$("$BENCH_BIN/markdown_bench")
grep -v '^seconds ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
report "$CASE" "$velto" "(no peer)" 0
