# Search of a generated tree of 100,000 files: a name query against find -iname, and the
# first 150 hits of a word against grep -rl.
# shellcheck shell=bash
tree=$BENCH_DATA/search-tree
if [ ! -d "$tree" ]; then
    "$BENCH_BIN/search_bench" make-tree "$tree" 100000
    find "$tree" -type f -exec cat {} + >/dev/null
fi
velto=$(velto_seconds search_bench name "$tree" oice)
ours=$("$BENCH_BIN/search_bench" name "$tree" oice | awk '/^found/{print $2}')
theirs=$(find "$tree" -iname '*oice*' | wc -l)
[ "$ours" = "$theirs" ] || echo "$CASE: velto found $ours names, find $theirs"
report "$CASE name query" "$velto" "find -iname" "$(peer_seconds find "$tree" -iname '*oice*')"

velto=$(velto_seconds search_bench word "$tree" zephyr 150)
ours=$("$BENCH_BIN/search_bench" word "$tree" zephyr 150 | awk '/^found/{print $2}')
[ "$ours" = 150 ] || echo "$CASE: velto found $ours of 150 word hits"
first150() { grep -rl zephyr "$1" | head -n 150; }
report "$CASE first 150 word hits" "$velto" "grep -rl | head -150" "$(peer_seconds first150 "$tree")"
