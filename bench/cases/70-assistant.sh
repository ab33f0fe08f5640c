# The assistant with the scripted chat server on 127.0.0.1. Stop during folder_stats on a
# tree of 300,000 entries: the time until the thread pool is free again, against the whole
# walk it spares (goal: under 0.2 s). A 30 MB answer: the longest the main thread goes
# without handling events, against the JSON reader's time for that body (goal: far below
# it, the reading being off the main thread).
# shellcheck shell=bash
if [ ! -x "$BENCH_BIN/assistant_bench" ]; then
    printf '%-34s skipped: assistant_bench needs the tests built (BUILD_TESTING)\n' "$CASE"
else
    tree=$(flat_folder_300k)
    out=$("$BENCH_BIN/assistant_bench" stop "$tree")
    grep -v '^seconds ' <<<"$out" >&2
    report "$CASE stop folder_stats (load $(load_average))" "$(awk '/^seconds /{print $2}' <<<"$out")" \
        "the whole walk" "$(awk '/^entries /{print $4}' <<<"$out")"
    out=$("$BENCH_BIN/assistant_bench" reply 30000000)
    grep -v '^seconds ' <<<"$out" >&2
    report "$CASE 30 MB answer, main thread" "$(awk '/^seconds /{print $2}' <<<"$out")" \
        "JSON reader alone" "$(awk '/^body /{print $6}' <<<"$out")"
fi
