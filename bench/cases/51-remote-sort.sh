# A new sort order for a remote folder of 100,000 entries on the main thread: the order from
# the collation keys made once per listing, against the sort that called the collator for
# every comparison (timed in the same program). Goal: a third of the collating sort or less.
out=$("$BENCH_BIN/remote_sort_bench")
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
peer=$(awk '/^peer /{print $2}' <<<"$out" | tail -n 1)
report "$CASE slowest order" "$velto" "collator per comparison" "$peer"
