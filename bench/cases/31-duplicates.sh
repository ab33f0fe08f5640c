# Duplicate scan of the generated tree (one in four files a copy) and of the source tree (a
# real tree and four copies of it), against jdupes and fdupes. In-process: Velto's scan inside
# its bench program; whole processes, interleaved: velto_core_cli dupes against jdupes -r -A -q.
# The groups are compared whole: each side's output is parsed (jdupes' as JSON) into sorted
# groups of sorted paths.
# Goals: at most 0.5 of jdupes' time and at most 1.5 times its peak memory.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/../walks-data.sh"

# Velto's groups (paths, a blank line after each group) and jdupes' JSON, each as one line
# per group: the group's paths sorted and joined by tabs; the lines sorted.
velto_groups() { jq -R -s -r 'split("\n\n") | map(split("\n") | map(select(length > 0)) | sort | join("\t"))
                              | map(select(length > 0)) | sort | .[]'; }
jdupes_groups() { jq -r '.matchSets | map([.fileList[].filePath] | sort | join("\t")) | sort | .[]'; }

for shape in generated source; do
    if [ $shape = generated ]; then tree=$(walks_tree); else tree=$(source_tree); fi
    velto=$(velto_seconds walks_bench dupes "$tree")
    if have jdupes && have jq; then
        "$BENCH_BIN/velto_core_cli" dupes "$tree" | velto_groups >"$BENCH_DATA/velto-groups.txt"
        jdupes -r -A -q -j "$tree" | jdupes_groups >"$BENCH_DATA/jdupes-groups.txt"
        ours=$(wc -l <"$BENCH_DATA/velto-groups.txt")
        theirs=$(wc -l <"$BENCH_DATA/jdupes-groups.txt")
        if cmp -s "$BENCH_DATA/velto-groups.txt" "$BENCH_DATA/jdupes-groups.txt"; then
            echo "$CASE $shape: the same $ours groups as jdupes -r -A"
        else
            echo "$CASE $shape: groups differ: velto $ours, jdupes $theirs; first differences:"
            diff "$BENCH_DATA/velto-groups.txt" "$BENCH_DATA/jdupes-groups.txt" | head -n 6
        fi
        velto_dupes=("$BENCH_BIN/velto_core_cli" dupes "$tree")
        jdupes_dupes=(jdupes -r -A -q "$tree")
        interleave velto_dupes jdupes_dupes
        report_process "$CASE $shape (load $(load_average))" velto_dupes "$velto" "jdupes -r -A -q" jdupes_dupes
    fi
    if have fdupes; then
        report "$CASE $shape duplicates" "$velto" "fdupes -r -q" "$(peer_seconds fdupes -r -q "$tree")"
    fi
done
