# Start-up: the time from launching velto on the flat folder of 100,000 entries until its
# first window is mapped on an X server (Xvfb, where Qt paints on the first expose), beside
# the 0.2 s goal: the median of $RUNS launches, the fastest and slowest on stderr. Each
# launch starts from the same settings (a second start: the first one makes them).
startup_first_window() {
    local velto=$1 folder=$2 line t0 t1= pid
    coproc STARTUP_XEV { exec stdbuf -oL xev -root -event substructure; }
    # xev prints nothing until an event comes: a short wait gives it its connection.
    read -r -t 0.3 _ <&"${STARTUP_XEV[0]}" || true
    t0=$EPOCHREALTIME
    "$velto" "$folder" >/dev/null 2>&1 &
    pid=$!
    while read -r -t 20 line <&"${STARTUP_XEV[0]}"; do
        if [[ $line == MapNotify* ]]; then t1=$EPOCHREALTIME; break; fi
    done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    kill "$STARTUP_XEV_PID" 2>/dev/null; wait "$STARTUP_XEV_PID" 2>/dev/null
    [ -n "$t1" ] && awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

if have Xvfb && have xev; then
    dir=$(flat_folder)
    ls -f "$dir" >/dev/null
    exec {fdfile}<> <(:)
    Xvfb -displayfd "$fdfile" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 10 number <&"$fdfile" || number=
    exec {fdfile}>&-
    if [ -n "$number" ]; then
        times=()
        for ((i = 0; i <= RUNS; i++)); do
            t=$(DISPLAY=:$number startup_first_window "$top/build/velto" "$dir")
            # The first launch makes the settings and is not counted.
            [ "$i" -gt 0 ] && [ -n "$t" ] && times+=("$t")
        done
        read -r median fastest slowest < <(printf '%s\n' "${times[@]}" | sort -g |
            awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int(NR / 2) + 1], v[1], v[NR] }')
        echo "$CASE first window ${#times[@]} launches: median $median s, fastest $fastest s, slowest $slowest s, load $(load_average)" >&2
        report "$CASE (Xvfb) first window" "$median" "goal" 0.2
    else
        printf '%-34s skipped: Xvfb did not start\n' "$CASE"
    fi
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
fi
