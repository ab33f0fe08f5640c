# Folder size of a generated tree (40,000 files, about 330 MB) against du -sb and gdu.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../walks-data.sh"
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
