# Moves across disks racing writers: shell processes append numbered lines to a folder's
# files by path while the folder is moved from /dev/shm to the data folder, round after
# round, for BENCH_RACE_SECONDS (default 600). No line a writer saw written may be lost.
# Not a timing: it prints the lines written, the lines lost and the moves made.
if [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$BENCH_DATA")" ]; then
    seconds=${BENCH_RACE_SECONDS:-600}
    from=$(mktemp -d /dev/shm/velto-race.XXXXXX)
    to="$BENCH_DATA/move-race"
    mkdir -p "$to"
    out=$("$BENCH_BIN/move_race" "$from" "$to" "$seconds" 2>&1) || true
    printf '%-34s %s (%s s)\n' "move race" "$(head -n 1 <<<"$out")" "$seconds"
    tail -n +2 <<<"$out" | sed 's/^/    /'
    rm -rf "$from" "$to"
else
    printf '%-34s skipped: /dev/shm is not a second writable disk\n' "move race"
fi
