# The Mail window with five accounts, warm start: the time until the selected account's page
# has loaded and painted. Goal: within 1 s.
out=$("$BENCH_BIN/mailwindow_bench")
grep -v '^seconds ' <<<"$out" >&2
report "$CASE five accounts" "$(awk '/^seconds /{print $2}' <<<"$out")" "goal" 1.0
