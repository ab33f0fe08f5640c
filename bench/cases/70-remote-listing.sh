# Listing a folder of 10,000 entries on an ssh host: velto_cli remote-list (one ssh run of the
# listing script, parsed into entries) against `ssh host ls -la DIR`, both as whole processes,
# through a real sshd on 127.0.0.1 (tests/support/sshd.sh). Goal: within 1.0 of ssh + ls. Then
# a second listing in the same process, on the connection the first one shares.
sshd_dir="$BENCH_DATA/sshd"
if ! "$top/tests/support/sshd.sh" start "$sshd_dir" >/dev/null 2>"$BENCH_DATA/sshd.err"; then
    printf '%-34s skipped: %s\n' "$CASE" "$(cat "$BENCH_DATA/sshd.err")"
else
    remote_dir="$sshd_dir/home/remote10k"
    mkdir -p "$remote_dir"
    (cd "$remote_dir" && seq -f "entry-%05g.txt" 0 9899 | xargs touch && seq -f "folder-%03g" 0 99 | xargs mkdir)
    old_path=$PATH
    export PATH="$sshd_dir/bin:$PATH"
    velto_remote=("$BENCH_BIN/velto_cli" remote-list velto-test "$remote_dir")
    ssh_ls=(ssh -o BatchMode=yes velto-test ls -la "$remote_dir")
    items=$("${velto_remote[@]}" | awk '/^items/{print $2}')
    [ "$items" = 10000 ] || echo "$CASE: velto listed $items entries, not 10000"
    interleave velto_remote ssh_ls
    report_process "$CASE 10k (load $(load_average))" velto_remote - "ssh host ls -la" ssh_ls

    # The same listing twice in one process, as a browser that comes back to the folder: the
    # second runs on the connection the first one made. Goal: at most half the first's time.
    # Rounds alternate with ssh + ls as a whole process.
    median() { sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
    firsts="" seconds="" peers=""
    for ((round = 0; round < RUNS; round++)); do
        out=$("$BENCH_BIN/velto_cli" remote-list velto-test "$remote_dir" 2)
        firsts+="$(awk '$1 == "listing" && $2 == 1 {print $3}' <<<"$out") "
        seconds+="$(awk '$1 == "listing" && $2 == 2 {print $3}' <<<"$out") "
        line=$("$BENCH_BIN/measure" "${ssh_ls[@]}")
        peers+="${line%% *} "
    done
    first=$(tr ' ' '\n' <<<"$firsts" | grep . | median)
    again=$(tr ' ' '\n' <<<"$seconds" | grep . | median)
    peer=$(tr ' ' '\n' <<<"$peers" | grep . | median)
    awk -v c="$CASE again 10k (load $(load_average))" -v f="$first" -v s="$again" -v p="$peer" 'BEGIN {
        printf "%-34s first %.4f s   second %.4f s   second/first %.2f (goal at most 0.50)   ssh host ls -la %.4f s\n",
            c, f, s, (f > 0) ? s / f : 0, p }'
    export PATH=$old_path
    "$top/tests/support/sshd.sh" stop "$sshd_dir"
fi
