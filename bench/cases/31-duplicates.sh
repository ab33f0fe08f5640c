# Duplicate scan of the generated tree (one in four files a copy) against jdupes and fdupes.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../walks-data.sh"
tree=$(walks_tree)
velto=$(velto_seconds walks_bench dupes "$tree")
ours=$("$BENCH_BIN/walks_bench" dupes "$tree" | awk '/^groups/{print $2}')
if have jdupes; then
    # jdupes separates groups with one blank line.
    theirs=$(jdupes -r -q "$tree" | awk 'BEGIN{n=0} /^$/{n++} END{print n}')
    [ "$ours" = "$theirs" ] || echo "$CASE: velto found $ours groups, jdupes $theirs"
    report "$CASE duplicates" "$velto" "jdupes -r -q" "$(peer_seconds jdupes -r -q "$tree")"
fi
if have fdupes; then
    report "$CASE duplicates" "$velto" "fdupes -r -q" "$(peer_seconds fdupes -r -q "$tree")"
fi
