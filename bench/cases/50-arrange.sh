# One keystroke in the filter field of a pane showing 100,000 items: filter, sort (kept from
# the listing), grouping by kind and the published items, on the main thread. Velto's figure
# is the slowest keystroke of a typed and erased word (each keystroke's median over the runs);
# the peer filters and sorts the same names with grep and sort.
# Goal: every keystroke under 0.05 s.
names="$BENCH_DATA/arrange-names.txt"
[ -f "$names" ] || seq -f "file-%06g.txt" 0 99999 | shuf --random-source=<(yes) > "$names"
out=$("$BENCH_BIN/arrange_bench")
grep -v '^seconds ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
report "$CASE slowest keystroke" "$velto" "grep -iF | sort -f (one word)" "$(peer_seconds bash -c "grep -iF file-01 '$names' | sort -f")"
