# Copying a tree with Velto's copier against cp -a, for two shapes: 100,000 small files in
# 1,000 folders, and a few large files. Each run copies into a fresh folder.
if have cp; then
    copy_tree_data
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
