# Shared by bench/run and the case scripts in bench/cases/.
# Velto's side is timed inside its bench program (the median of several runs, printed as
# "seconds X"); a peer tool is timed as a whole process, median of the same number of runs,
# with its output thrown away. Both run on warm caches: every case reads its data once first.

RUNS=${BENCH_RUNS:-5}

# velto_seconds PROGRAM ARGS...: runs a bench program, prints its seconds.
velto_seconds() {
    "$BENCH_BIN/$1" "${@:2}" | awk '/^seconds /{print $2}' | tail -n 1
}

# peer_seconds CMD ARGS...: median wall time of the command over $RUNS runs.
peer_seconds() {
    local times=() i start end
    for ((i = 0; i < RUNS; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times+=("$(( end - start ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v n="$RUNS" 'NR == int(n / 2) + 1 { printf "%.6f\n", $1 / 1e9 }'
}

# report CASE VELTO_SECONDS PEER_NAME PEER_SECONDS: one line per comparison.
report() {
    awk -v c="$1" -v v="$2" -v p="$3" -v s="$4" 'BEGIN {
        r = (s > 0) ? v / s : 0
        printf "%-34s velto %9.4f s   %-26s %9.4f s   ratio %.2f\n", c, v, p, s, r }'
}

# have TOOL: whether a peer tool is installed (a missing one is reported, not fatal).
have() {
    command -v "$1" >/dev/null 2>&1 || { printf '%-34s skipped: %s not installed\n' "$CASE" "$1"; return 1; }
}

# flat_folder: prints the path of a flat folder of 100,000 entries (99,000 files with five
# extensions, some of 4 KB, one in a thousand tagged; 1,000 hidden files), made once per run.
flat_folder() {
    local dir="$BENCH_DATA/flat100k"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        (
            cd "$dir"
            local i ext=(txt jpg pdf md png)
            for i in 0 1 2 3 4; do
                seq -f "file-%06g.${ext[$i]}" "$i" 5 98999 | xargs touch
            done
            seq -f ".cache-%04g" 0 999 | xargs touch
            seq -f "file-%06g.txt" 0 50 98999 | xargs truncate -s 4000
            seq -f "file-%06g.jpg" 1 1000 98999 | xargs setfattr -n user.xdg.tags -v Red 2>/dev/null || true
        )
    fi
    printf '%s\n' "$dir"
}

# copy_tree_data: makes (once per run) the copy cases' sources: $BENCH_DATA/copy-small with
# 100,000 small files in 1,000 folders, and $BENCH_DATA/copy-large with four 64 MB files.
copy_tree_data() {
    local small="$BENCH_DATA/copy-small" large="$BENCH_DATA/copy-large" d f
    if [ ! -d "$small" ]; then
        mkdir -p "$small"
        for d in $(seq 1 1000); do
            mkdir "$small/d$d"
            for f in $(seq 1 100); do printf 'file %s in %s\n' "$f" "$d" >"$small/d$d/f$f.txt"; done
        done
    fi
    if [ ! -d "$large" ]; then
        mkdir -p "$large"
        for f in 1 2 3 4; do head -c 67108864 /dev/urandom >"$large/big$f.bin"; done
    fi
}
