# Listing a folder of 10,000 entries on an ssh host: velto_cli remote-list (one ssh run of the
# listing script, parsed into entries) against `ssh host ls -la DIR`, both as whole processes,
# through a real sshd on 127.0.0.1 (tests/support/sshd.sh). Goal: within 1.0 of ssh + ls.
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
    export PATH=$old_path
    "$top/tests/support/sshd.sh" stop "$sshd_dir"
fi
