# The Mail window with five accounts, warm start: the time until the selected account's page
# has loaded and painted. Goal: within 1 s.
# On Xvfb where it can start, as the page paints through the X connection on a desktop.
display=offscreen
command -v xvfb-run >/dev/null 2>&1 && display=xvfb
out=$(on_display "$display" "$BENCH_BIN/mailwindow_bench" 2>/dev/null)
grep -v '^seconds ' <<<"$out" >&2 || true
report "$CASE$(display_label "$display") five accounts" "$(awk '/^seconds /{print $2}' <<<"$out")" "goal" 1.0
