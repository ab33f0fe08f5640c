# The command palette's list for each keystroke of a typed and erased word, over a pane of
# 100,000 items plus the commands, recent folders and fixed folders, on the main thread.
# Velto's figure is the slowest keystroke (each keystroke's median over the runs); the peer
# filters the same number of names with grep.
# Then the opening of the palette over that pane until its first paint, against the same grep.
# Goals: every keystroke under 0.016 s; opening under 0.05 s.
names="$BENCH_DATA/palette-names.txt"
[ -f "$names" ] || seq -f "report budget %06g.txt" 0 99999 > "$names"
out=$("$BENCH_BIN/palette_bench")
grep -v '^seconds \|^opening \|^cpu ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
report "$CASE slowest keystroke (load $(load_average))" "$velto" "grep -iF (one word)" "$(peer_seconds grep -iF report "$names")"
report "$CASE slowest keystroke, main thread's own time" "$(awk '/^cpu /{print $2}' <<<"$out" | tail -n 1)" "goal" 0.016
opening=$(awk '/^opening /{print $2}' <<<"$out" | tail -n 1)
report "$CASE opening" "$opening" "grep -iF (one word)" "$(peer_seconds grep -iF report "$names")"
