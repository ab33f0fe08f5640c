# The file list on the flat folder of 100,000 entries (99,000 shown): a re-sort, a filter
# keystroke and a page of scrolling, each until the rows are repainted, against the goals
# (0.15 s, 0.05 s, 0.05 s), and the longest main-thread stall while a re-sort runs (0.05 s);
# the model never resets. First paint against ls -l. Offscreen, and on Xvfb where it can start.
dir=$(flat_folder)
for display in $(window_displays); do
    label=$(display_label "$display")
    out=$(on_display "$display" "$BENCH_BIN/listview_bench" "$dir")
    grep -v '^seconds \|^reversed \|^resortstall \|^keystroke \|^clear \|^page \|^firstpaint ' <<<"$out" >&2
    value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
    report "$CASE$label re-sort" "$(value seconds)" "goal" 0.150
    report "$CASE$label re-sort, same column turned around" "$(value reversed)" "goal" 0.150
    report "$CASE$label re-sort longest stall" "$(value resortstall)" "goal" 0.050
    report "$CASE$label filter keystroke" "$(value keystroke)" "goal" 0.050
    report "$CASE$label filter cleared" "$(value clear)" "goal" 0.050
    report "$CASE$label slowest page scrolled" "$(value page)" "goal" 0.050
    report "$CASE$label first paint" "$(value firstpaint)" "ls -l" "$(peer_seconds ls -l "$dir")"
done

# Names without an extension: a page of them scrolled within a frame (16 ms), beside the
# folder above (their icons once asked the MIME database by name while painting).
dir=$(dotless_folder)
for display in $(window_displays); do
    label=$(display_label "$display")
    out=$(on_display "$display" "$BENCH_BIN/listview_bench" "$dir")
    value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
    report "$CASE$label names without extension, slowest page scrolled" "$(value page)" "goal" 0.016
done
