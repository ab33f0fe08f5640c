# The review sheet of a plan of 100,000 operations: the longest the main thread goes without
# handling events while the sheet's model opens, against the grouping done in one piece
# (goal: far below it, the grouping being off the main thread).
# shellcheck shell=bash
out=$("$BENCH_BIN/planreview_bench" 100000)
grep -v '^seconds ' <<<"$out" >&2
report "$CASE 100,000 items, main thread (load $(load_average))" "$(awk '/^seconds /{print $2}' <<<"$out")" \
    "grouping in one piece" "$(awk '/^items /{print $4}' <<<"$out")"
