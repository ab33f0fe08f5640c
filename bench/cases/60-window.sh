# A browser window opening the flat folder of 100,000 entries (99,000 shown): the time until
# its list has painted the first rows, against the listing alone and against ls -l; the
# longest main-thread stall while it loads and while going back to a small folder, against
# the 0.05 s goal. Offscreen, and on Xvfb where it can start.
dir=$(flat_folder)
for display in $(window_displays); do
    label=$(display_label "$display")
    out=$(on_display "$display" "$BENCH_BIN/window_bench" "$dir")
    grep -v '^seconds \|^listing \|^stall \|^leaving ' <<<"$out" >&2
    value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
    velto=$(value seconds)
    report "$CASE$label" "$velto" "velto's listing alone" "$(value listing)"
    report "$CASE$label" "$velto" "ls -l" "$(peer_seconds ls -l "$dir")"
    report "$CASE$label longest stall opening" "$(value stall)" "goal" 0.050
    report "$CASE$label longest stall leaving" "$(value leaving)" "goal" 0.050
done
