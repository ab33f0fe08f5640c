# The batch rename of 10,000 items: the preview recomputed per keystroke (goal: under 50 ms
# for the slowest keystroke), and applying the 10,000 renames through the engine (undo steps,
# one activity entry, all or nothing) against a bare renameat2 loop doing the same renames
# (goal: within 1.5 of the loop).
out=$("$BENCH_BIN/rename_bench" preview "$BENCH_DATA/rename10k" "$RUNS")
grep -Ev '^(seconds|goal) ' <<<"$out" >&2
report "$CASE preview per keystroke (load $(load_average))" "$(awk '/^seconds /{print $2}' <<<"$out")" \
    "goal" "$(awk '/^goal /{print $2}' <<<"$out")"
out=$("$BENCH_BIN/rename_bench" apply "$BENCH_DATA/rename10k" "$RUNS")
grep -Ev '^(seconds|baseline) ' <<<"$out" >&2
report "$CASE apply 10,000 (load $(load_average))" "$(awk '/^seconds /{print $2}' <<<"$out")" \
    "renameat2 loop (same renames)" "$(awk '/^baseline /{print $2}' <<<"$out")"
