# A browser window opening the flat folder of 100,000 entries (99,000 shown): the time until
# its list has painted the first rows, against the listing alone and against ls -l; the
# longest main-thread stall while it loads and while going back to a small folder, against
# the 0.05 s goal.
dir=$(flat_folder)
out=$("$BENCH_BIN/window_bench" "$dir")
grep -v '^seconds \|^listing \|^stall \|^leaving ' <<<"$out" >&2
value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
velto=$(value seconds)
report "$CASE" "$velto" "velto's listing alone" "$(value listing)"
report "$CASE" "$velto" "ls -l" "$(peer_seconds ls -l "$dir")"
report "$CASE longest stall opening" "$(value stall)" "goal" 0.050
report "$CASE longest stall leaving" "$(value leaving)" "goal" 0.050
