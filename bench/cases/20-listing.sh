# The whole listing of a flat folder (directory read, facts over worker threads, hand-over to
# the main thread) against find and ls on the same folder.
# In-process, 100,000 entries: Velto's listing inside its bench program.
# Whole processes, interleaved, 100,000 and 300,000 entries: velto_core_cli list against
# find -printf and ls -lU, with the peak memory of each and Velto's bytes per listed item.
# Goals: at most 0.5 of find's time; at most 400 bytes an item at 300,000 items.
dir=$(flat_folder)
velto=$(velto_seconds listing_bench "$dir")
report "$CASE" "$velto" "find -maxdepth 1 -printf" "$(peer_seconds find "$dir" -maxdepth 1 -printf '%s %T@ %f\n')"
report "$CASE" "$velto" "ls -l" "$(peer_seconds ls -l "$dir")"

for shape in 100k 300k; do
    if [ $shape = 100k ]; then dir=$(flat_folder); else dir=$(flat_folder_300k); fi
    velto_list=("$BENCH_BIN/velto_core_cli" list "$dir")
    find_list=(find "$dir" -maxdepth 1 -printf '%s %T@ %f\n')
    ls_list=(ls -lU "$dir")
    items=$("${velto_list[@]}" | awk '/^items/{print $2}')
    expected=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name '.*' | wc -l)
    [ "$items" = "$expected" ] || echo "$CASE: velto listed $items items, find $expected"
    interleave velto_list find_list ls_list
    report_process "$CASE $shape (load $(load_average))" velto_list - "find -maxdepth 1 -printf" find_list
    report_process "$CASE $shape" velto_list - "ls -lU" ls_list
    awk -v k="${MED_KIB[velto_list]}" -v n="$items" -v c="$CASE $shape" \
        'BEGIN { printf "%-34s velto peak %.1f MiB for %d items: %.0f bytes an item\n", c, k / 1024, n, k * 1024 / n }'
done
