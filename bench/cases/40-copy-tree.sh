# Copying a tree with Velto's copier against cp -a, for two shapes: 100,000 small files in
# 1,000 folders, and a few large files. Each run copies into a fresh folder.
if have cp; then
    small="$BENCH_DATA/copy-small"
    if [ ! -d "$small" ]; then
        mkdir -p "$small"
        for d in $(seq 1 1000); do
            mkdir "$small/d$d"
            for f in $(seq 1 100); do printf 'file %s in %s\n' "$f" "$d" >"$small/d$d/f$f.txt"; done
        done
    fi
    large="$BENCH_DATA/copy-large"
    if [ ! -d "$large" ]; then
        mkdir -p "$large"
        for f in 1 2 3 4; do head -c 67108864 /dev/urandom >"$large/big$f.bin"; done
    fi
    for shape in small large; do
        src="$BENCH_DATA/copy-$shape"
        scratch="$BENCH_DATA/copy-$shape-out"
        mkdir -p "$scratch"
        cat "$src"/*/* "$src"/*.bin >/dev/null 2>&1 || true
        v=$(velto_seconds bench_copytree "$src" "$scratch" "$RUNS")
        p=$(peer_seconds bash -c 'cp -a "$0" "$(mktemp -u -p "$1")"' "$src" "$scratch")
        report "copy tree ($shape)" "$v" "cp -a" "$p"
        rm -rf "$scratch"
    done
fi
