# The user-interface bench: the real velto, offscreen, on the flat folder of 100,000 entries,
# runs the performance probe (20 selections, 10 attribute writes on the folder, while a
# watchdog thread measures how long the main thread takes to answer) in each view mode this
# build has a view of its own for. Prints the longest stall and the probe's wall time.
# Goals: longest stall under 100 ms in the list and the tree, under 150 ms in the grid.
dir=$(flat_folder)
modes=$("$BENCH_BIN/view_modes")
velto="$top/build/velto"
for mode in $modes; do
    out=$(mktemp -d "$TMPDIR/perfprobe.XXXXXXXX")
    case $mode in list | tree) goal=100 ;; grid) goal=150 ;; *) goal="" ;; esac
    status=0
    QT_QPA_PLATFORM=offscreen timeout 300 "$velto" -VeltoFolder "$dir" -VeltoSnapshot "$out/shot" \
        -VeltoView "$mode" -VeltoPerf "$out/perf.txt" >"$out/velto.log" 2>&1 || status=$?
    summary=$(head -n 1 "$out/perf.txt" 2>/dev/null || true)
    if [ -z "$summary" ]; then
        printf '%-34s no probe summary (velto ended with %s): %s\n' "$CASE $mode" "$status" "$(tail -n 2 "$out/velto.log")"
        continue
    fi
    awk -v c="$CASE $mode" -v goal="$goal" -v line="$summary" 'BEGIN {
        n = split(line, f, " "); for (i = 1; i <= n; i++) { split(f[i], kv, "="); v[kv[1]] = kv[2] }
        stall = v["maxStall"] + 0
        verdict = goal == "" ? "" : (stall < goal ? sprintf("(goal < %d ms: met)", goal) : sprintf("(goal < %d ms: MISSED)", goal))
        printf "%-34s maxStall %5d ms %-24s wall %s   stallTotal %s   items %s\n", c, stall, verdict, v["wall"], v["stallTotal"], v["items"] }'
    rm -rf "$out"
done
