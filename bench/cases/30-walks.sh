# Folder size of a generated tree (40,000 files, about 330 MB) and of one flat folder of
# 300,000 entries, against du -sb and gdu. In-process: Velto's walk inside its bench program;
# whole processes, interleaved: velto_core_cli size against du -sb.
# Goal for the flat folder: at most 0.5 of du's time.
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
velto_size=("$BENCH_BIN/velto_core_cli" size "$tree")
du_size=(du -sb "$tree")
interleave velto_size du_size
report_process "$CASE folder size (load $(load_average))" velto_size "$velto" "du -sb" du_size

flat=$(flat_folder_300k)
du -sb "$flat" >/dev/null
velto=$(velto_seconds walks_bench stats "$flat")
counted=$("$BENCH_BIN/walks_bench" stats "$flat" | awk '/^files/{print $2 + $4}')
expected=$(find "$flat" -mindepth 1 | wc -l)
[ "$counted" = "$expected" ] || echo "$CASE: counted $counted entries in the flat folder, find lists $expected"
velto_size=("$BENCH_BIN/velto_core_cli" size "$flat")
du_size=(du -sb "$flat")
interleave velto_size du_size
report_process "$CASE flat 300k size (load $(load_average))" velto_size "$velto" "du -sb" du_size
