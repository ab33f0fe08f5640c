# The answers given without the AI. Recognising a question and trying the space answer, as the
# search field does on each keystroke (goal: under 1 ms a text). A folder-count answer over the
# source tree (found by name below the bench data, then counted) against find -type f | wc -l,
# as whole processes, interleaved (goal: ratio at most 1.0).
# shellcheck shell=bash
out=$("$BENCH_BIN/answers_bench" recognise)
grep -v '^seconds ' <<<"$out" >&2
report "$CASE recognise a question" "$(awk '/^seconds /{print $2}' <<<"$out")" "(goal 0.001 s)" 0.001

tree=$(source_tree)
question="how many files are in the $(basename "$tree" | tr '-' ' ') folder?"
"$BENCH_BIN/velto_cli" count "$BENCH_DATA" "$question" | head -n 1 >&2
echo "$CASE: find counts $(find "$tree" -type f | wc -l) files" >&2
velto=$(velto_seconds answers_bench count "$BENCH_DATA" "$question")
velto_count=("$BENCH_BIN/velto_cli" count "$BENCH_DATA" "$question")
find_count=(sh -c 'find "$1" -type f | wc -l' sh "$tree")
interleave velto_count find_count
report_process "$CASE folder count (load $(load_average))" velto_count "$velto" "find -type f | wc -l" find_count
