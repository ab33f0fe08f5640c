# The transfer queue with progress on against cp -a: the copy-tree data (100,000 small files;
# four 64 MB files, a quarter of the 256 MB the goal names, so a run stays short), then how
# long a Pause takes to stop the bytes and how long the main thread goes unserved while two
# jobs run.
if have cp; then
    copy_tree_data
    for shape in small large; do
        src="$BENCH_DATA/copy-$shape"
        scratch="$BENCH_DATA/transfers-$shape-out"
        mkdir -p "$scratch"
        cat "$src"/*/* "$src"/*.bin >/dev/null 2>&1 || true
        v=$(velto_seconds bench_transfers "$src" "$scratch" "$RUNS")
        p=$(peer_seconds bash -c 'cp -a "$0" "$(mktemp -u -p "$1")"' "$src" "$scratch")
        report "transfer queue ($shape)" "$v" "cp -a" "$p"
        rm -rf "$scratch"
    done
    scratch="$BENCH_DATA/transfers-pause"
    mkdir -p "$scratch"
    head -c 1073741824 /dev/zero >"$scratch/one-gigabyte.bin"
    pause=$("$BENCH_BIN/bench_transfers" --pause "$scratch/one-gigabyte.bin" "$scratch" | awk '/^pause /{print $2}')
    printf '%-34s %s s from Pause to the last byte (goal 0.25 s)\n' "transfer pause" "$pause"
    rm -rf "$scratch"
    scratch="$BENCH_DATA/transfers-stall"
    mkdir -p "$scratch"
    stall=$("$BENCH_BIN/bench_transfers" --stall "$BENCH_DATA/copy-small" "$scratch" | awk '/^stall /{print $2}')
    printf '%-34s %s s longest main-thread gap, two jobs (goal 0.05 s)\n' "transfer main thread" "$stall"
    rm -rf "$scratch"
fi
