# Folder size of a generated tree (40,000 files, about 330 MB) against du -sb and gdu.
# shellcheck shell=bash
walks_tree() {
    local tree=$BENCH_DATA/walks-tree
    if [ ! -d "$tree" ]; then
        "$BENCH_BIN/walks_bench" make-tree "$tree" 40000 || return 1
        # Warm the page cache with every file's contents for all cases that use the tree.
        find "$tree" -type f -exec cat {} + >/dev/null
    fi
    printf '%s\n' "$tree"
}

tree=$(walks_tree)
du -sb "$tree" >/dev/null
velto=$(velto_seconds walks_bench stats "$tree")
counted=$("$BENCH_BIN/walks_bench" stats "$tree" | awk '/^files/{print $2}')
expected=$(find "$tree" -type f | wc -l)
[ "$counted" = "$expected" ] || echo "$CASE: counted $counted files, find lists $expected"
report "$CASE folder size" "$velto" "du -sb" "$(peer_seconds du -sb "$tree")"
if have gdu; then
    report "$CASE folder size" "$velto" "gdu -n -p" "$(peer_seconds gdu -n -p "$tree")"
fi
