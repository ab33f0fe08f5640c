# Shared by the walk, duplicate and search cases: each data set is made once per bench/run.
# shellcheck shell=bash

# walks_tree: prints the folder of the duplicate-rich tree (40,000 files, about 330 MB),
# making it the first time and reading it into the page cache.
walks_tree() {
    local tree=$BENCH_DATA/walks-tree
    if [ ! -d "$tree" ]; then
        "$BENCH_BIN/walks_bench" make-tree "$tree" 40000 || return 1
    fi
    warm "$tree"
    printf '%s\n' "$tree"
}
