# The Assistant tab's transcript offscreen: a 500-entry conversation scrolled top to bottom a
# screenful at a time, and an answer growing a token at a time. The figure is the longest
# frame of both (goal under 0.016 s); nothing runs beside it.
# shellcheck shell=bash
out=$("$BENCH_BIN/transcript_bench")
grep -v '^seconds ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
report "$CASE" "$velto" "(no peer)" 0
