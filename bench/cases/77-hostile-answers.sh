# Hostile AI text in the Info tab's summary, the mail assistant, the answer card and the plan
# sheet (a list nested 100,000 deep, 5 MB without a space, quotes 100,000 deep, a table of
# 100,000 rows): the longest the main thread goes without handling its events, from the
# request until the text is on screen and scrolled through (goal: under 0.1 s).
# shellcheck shell=bash
if [ ! -x "$BENCH_BIN/hostile_answers_bench" ]; then
    printf '%-34s skipped: hostile_answers_bench needs the tests built (BUILD_TESTING)\n' "$CASE"
else
    out=$("$BENCH_BIN/hostile_answers_bench")
    grep -v '^seconds ' <<<"$out" >&2
    report "$CASE longest main-thread stall" "$(awk '/^seconds /{print $2}' <<<"$out")" "(no peer)" 0
fi
