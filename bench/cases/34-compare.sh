# Folder compare of two copies of the source tree (one file edited, one added, one removed),
# whole processes, interleaved: velto_cli compare by contents against diff -rq, and by size
# and date against rsync -rn --itemize-changes (its quick check: size and modification time).
# Goals: a ratio of at most 1.0 against each; on two copies of /usr/include alone, at most 0.5
# of diff -rq by contents.
# shellcheck shell=bash
tree=$(source_tree)
left="$tree/copy1"
right="$BENCH_DATA/compare-right"
if [ ! -d "$right" ]; then
    cp -a "$tree/copy2" "$right"
    edited=$(find "$right" -type f -name '*.h' | head -n 1)
    printf 'x' >>"$edited"
    printf 'only on the right\n' >"$right/include/compare-added.txt"
    rm -f "$(find "$right" -type f -name '*.gz' | head -n 1)"
fi
entries=$(find "$left" | wc -l)
echo "$CASE: $entries entries a side"

velto_contents=("$BENCH_BIN/velto_cli" compare "$left" "$right" contents)
diff_contents=(diff -rq --no-dereference "$left" "$right")
ours=$("${velto_contents[@]}" | wc -l)
theirs=$("${diff_contents[@]}" | wc -l)
echo "$CASE: velto lists $ours differences by contents, diff -rq $theirs"
interleave velto_contents diff_contents
report_process "$CASE by contents (load $(load_average))" velto_contents - "diff -rq" diff_contents

# Two copies of /usr/include alone (about 11,000 entries, every pair of equal size, so every
# file is read): by contents against diff -rq. Goal: a ratio of at most 0.5.
pair="$BENCH_DATA/include-pair"
if [ ! -d "$pair" ]; then
    mkdir -p "$pair"
    cp -a /usr/include "$pair/left"
    cp -a /usr/include "$pair/right"
fi
warm "$pair"
echo "$CASE: $(find "$pair/left" | wc -l) entries a side in the copies of /usr/include"
velto_include=("$BENCH_BIN/velto_cli" compare "$pair/left" "$pair/right" contents)
diff_include=(diff -rq --no-dereference "$pair/left" "$pair/right")
interleave velto_include diff_include
report_process "$CASE /usr/include by contents (load $(load_average))" velto_include - "diff -rq" diff_include

if have rsync; then
    velto_dates=("$BENCH_BIN/velto_cli" compare "$left" "$right")
    rsync_dates=(rsync -rn --itemize-changes --links "$left/" "$right/")
    interleave velto_dates rsync_dates
    report_process "$CASE by size and date (load $(load_average))" velto_dates - "rsync -rn -i" rsync_dates
fi

# The duplicates sheet over 10,000 groups of two small files: the longest time the window's
# event loop was held while it scanned, listed them and was scrolled to the end page by page.
# Goal: no stall over 0.05 s.
dups="$BENCH_DATA/dups-10k"
if [ ! -d "$dups" ]; then
    mkdir -p "$dups/a" "$dups/b"
    (cd "$dups/a" && seq -f 'group %06g' 1 10000 | split -l 1 -a 5 -d - g)
    cp -p "$dups/a/"* "$dups/b/"
fi
out=$("$BENCH_BIN/duplicates_bench" "$dups")
value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
echo "$CASE duplicates sheet: $(value groups) groups listed in $(value seconds) s (load $(load_average))"
report "$CASE duplicates sheet longest stall" "$(value stall)" "goal" 0.050
report "$CASE duplicates sheet longest stall, main thread's own time" "$(value cpustall)" "goal" 0.016
