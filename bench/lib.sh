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

# dotless_folder: a flat folder of 100,000 files whose names have no extension (98,000 plain
# names, 1,000 "README-…" and 1,000 "Makefile-…" that the MIME database's wildcard globs match),
# made once per run.
dotless_folder() {
    local dir="$BENCH_DATA/dotless100k"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        (
            cd "$dir"
            seq -f "notes-%06g" 0 97999 | xargs touch
            seq -f "README-%04g" 0 999 | xargs touch
            seq -f "Makefile-%04g" 0 999 | xargs touch
        )
    fi
    printf '%s\n' "$dir"
}

# ---- whole processes, interleaved ----------------------------------------------------------
# Velto's command-line driver (bench/velto_cli) and the peers are timed the same way: as whole
# processes by bench/measure, which also reads each one's peak resident memory. Repetitions
# alternate (Velto, peer, …, Velto, peer, …), so a burst of load on the shared machine falls
# on both sides alike.

declare -A MED_S MIN_S MAX_S MED_KIB

# interleave NAME...: each NAME is an array holding one command; runs all of them in turn,
# $RUNS rounds, and keeps for each its median, fastest and slowest wall time and its median
# peak memory (in MED_S, MIN_S, MAX_S, MED_KIB).
interleave() {
    local -A times rss
    local name i line
    for name in "$@"; do times[$name]=""; rss[$name]=""; done
    for ((i = 0; i < RUNS; i++)); do
        for name in "$@"; do
            local -n cmd=$name
            line=$("$BENCH_BIN/measure" "${cmd[@]}")
            times[$name]+="${line%% *} "
            line=${line#* }
            rss[$name]+="${line%% *} "
        done
    done
    for name in "$@"; do
        read -r MED_S[$name] MIN_S[$name] MAX_S[$name] < <(tr ' ' '\n' <<<"${times[$name]}" | grep . | sort -g |
            awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int(NR / 2) + 1], v[1], v[NR] }')
        MED_KIB[$name]=$(tr ' ' '\n' <<<"${rss[$name]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')
    done
}

# report_process CASE VELTO_NAME IN_PROCESS_SECONDS PEER_LABEL PEER_NAME: one comparison of two
# interleaved commands: Velto's whole-process median (fastest–slowest) and peak memory, the
# peer's, the whole-process ratio and, when the bench program timed the same work inside its
# process, that ratio too ("-" for none).
report_process() {
    local v=$2 p=$5
    awk -v c="$1" -v vs="${MED_S[$v]}" -v vlo="${MIN_S[$v]}" -v vhi="${MAX_S[$v]}" -v vk="${MED_KIB[$v]}" \
        -v inproc="$3" -v pl="$4" -v ps="${MED_S[$p]}" -v plo="${MIN_S[$p]}" -v phi="${MAX_S[$p]}" -v pk="${MED_KIB[$p]}" 'BEGIN {
        r = (ps > 0) ? vs / ps : 0
        ri = (inproc != "-" && ps > 0) ? sprintf("%.2f", inproc / ps) : "-"
        printf "%-34s velto %7.4f s (%.4f–%.4f) %7.1f MiB   %-22s %7.4f s (%.4f–%.4f) %7.1f MiB   ratio %.2f, in-process %s, memory %.2f×\n",
            c, vs, vlo, vhi, vk / 1024, pl, ps, plo, phi, pk / 1024, r, ri, (pk > 0) ? vk / pk : 0 }'
}

# load_average: the one-minute load, printed beside each case (the machine is shared).
load_average() {
    cut -d' ' -f1 /proc/loadavg
}

# flat_folder_300k: a flat folder of 300,000 entries (296,000 files, one in ten with a few
# bytes; 1,000 folders; 3,000 hidden files), made once per run.
flat_folder_300k() {
    local dir="$BENCH_DATA/flat300k"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        (
            cd "$dir"
            seq -f "entry-%06g.txt" 0 295999 | xargs touch
            seq -f "entry-%06g.txt" 0 10 295999 | xargs -n 5000 sh -c 'for f; do printf "%s\n" "$f" >"$f"; done' sh
            seq -f "folder-%04g" 0 999 | xargs mkdir
            seq -f ".hidden-%04g" 0 2999 | xargs touch
        )
    fi
    printf '%s\n' "$dir"
}

# warm DIR: reads every file of DIR, so that a data set kept from an earlier run
# (BENCH_KEEP) is timed from the page cache as a fresh one is, whichever tool reads it first.
warm() {
    find "$1" -type f -exec cat {} + >/dev/null 2>&1 || true
}

# source_tree: a real source tree: /usr/include and /usr/share/doc (headers, many without an
# extension, documentation, compressed files) and four more copies of both, made once per run.
source_tree() {
    local dir="$BENCH_DATA/source-tree"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir/copy0"
        cp -a /usr/include "$dir/copy0/include"
        cp -a /usr/share/doc "$dir/copy0/doc"
        local i
        for i in 1 2 3 4; do cp -a "$dir/copy0" "$dir/copy$i"; done
    fi
    warm "$dir"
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

# ---- the window on a real X server too -------------------------------------------------------
# window_displays: the displays the window cases run on: offscreen always, and an X server
# (Xvfb) when one can be started, where painting goes through the X connection as on a desktop.
window_displays() {
    echo offscreen
    command -v xvfb-run >/dev/null 2>&1 && echo xvfb
    return 0
}

# on_display DISPLAY PROGRAM ARGS...: runs a window bench program on that display.
on_display() {
    local display=$1
    shift
    if [ "$display" = xvfb ]; then
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}

# display_label DISPLAY: what a report line adds after the case name.
display_label() { [ "$1" = xvfb ] && echo " (Xvfb)" || true; }
