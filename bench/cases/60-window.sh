# A browser window opening the flat folder of 100,000 entries (99,000 shown): the time until
# its list has painted the first rows, against the listing alone and against ls -l. Goal:
# the listing's time plus one frame, and no main-thread stall over 0.1 s while it loads.
dir=$(flat_folder)
out=$("$BENCH_BIN/window_bench" "$dir")
grep -v '^seconds \|^listing ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
listing=$(awk '/^listing /{print $2}' <<<"$out" | tail -n 1)
report "$CASE" "$velto" "velto's listing alone" "$listing"
report "$CASE" "$velto" "ls -l" "$(peer_seconds ls -l "$dir")"
