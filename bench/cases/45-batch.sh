# One batch of 10,000 moves through the file-operation engine (covered operations and paths
# rebased through the moves before them, n·log n; an undo step per move) against a plain loop
# of renames doing the same moves. The ratio is the engine's cost per operation over the bare
# rename; before the batch lookups were indexed it grew with the square of the batch.
out=$("$BENCH_BIN/batch_bench" "$BENCH_DATA/batch10k" "$RUNS")
grep -Ev '^(seconds|baseline) ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
loop=$(awk '/^baseline /{print $2}' <<<"$out" | tail -n 1)
report "$CASE (10,000 moves)" "$velto" "renameat2 loop (same moves)" "$loop"
