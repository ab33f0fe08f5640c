# Sending to and downloading from an ssh host through a real sshd on 127.0.0.1
# (tests/support/sshd.sh), as whole processes, one run each: velto_cli remote-send and
# remote-download (the transfer queue's engines: one tar stream through one ssh run) against
# `scp -O -r` (the classic protocol: the test server has no sftp subsystem, which today's scp
# wants) and `tar c | ssh tar x`, for one 1 GB file and for 10,000 small files. Each run goes
# into a fresh folder. Goal: within 1.0 of the faster peer.
sshd_dir="$BENCH_DATA/sshd-transfers"
if ! "$top/tests/support/sshd.sh" start "$sshd_dir" >/dev/null 2>"$BENCH_DATA/sshd.err"; then
    printf '%-34s skipped: %s\n' "$CASE" "$(cat "$BENCH_DATA/sshd.err")"
else
    old_path=$PATH old_runs=$RUNS
    export PATH="$sshd_dir/bin:$PATH"
    RUNS=1
    remote="$sshd_dir/home/incoming"
    local_in="$BENCH_DATA/transfers-in"
    mkdir -p "$remote" "$local_in"
    mkdir -p "$BENCH_DATA/send-big" "$BENCH_DATA/send-small/many"
    head -c 1073741824 /dev/urandom >"$BENCH_DATA/send-big/one-gigabyte.bin"
    (cd "$BENCH_DATA/send-small/many" && seq -f "file-%05g.txt" 1 10000 | xargs -n 2000 sh -c 'for f; do printf "%s\n" "$f" >"$f"; done' sh)
    for shape in big small; do
        src="$BENCH_DATA/send-$shape"
        item=$(ls "$src")
        cat "$src"/* >/dev/null 2>&1 || true
        velto_send=(sh -c 'd=$(mktemp -d -p "$1"); exec "$2" remote-send velto-test "$d" "$3"' sh "$remote" "$BENCH_BIN/velto_cli" "$src/$item")
        scp_send=(sh -c 'd=$(mktemp -d -p "$1"); exec scp -O -q -r -F "$2" "$3" velto-test:"$d"' sh "$remote" "$sshd_dir/ssh_config" "$src/$item")
        tar_send=(sh -c 'd=$(mktemp -d -p "$1"); tar cf - -C "$2" "$3" | ssh -o BatchMode=yes velto-test tar xf - -C "$d"' sh "$remote" "$src" "$item")
        interleave velto_send scp_send tar_send
        report_process "$CASE send $shape (load $(load_average))" velto_send - "scp -O -r" scp_send
        report_process "$CASE send $shape" velto_send - "tar c | ssh tar x" tar_send
        from=$(find "$remote" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        velto_get=(sh -c 'd=$(mktemp -d -p "$1"); exec "$2" remote-download velto-test "$3" "$d" "$4"' sh "$local_in" "$BENCH_BIN/velto_cli" "$from" "$item")
        scp_get=(sh -c 'd=$(mktemp -d -p "$1"); exec scp -O -q -r -F "$2" velto-test:"$3/$4" "$d"' sh "$local_in" "$sshd_dir/ssh_config" "$from" "$item")
        tar_get=(sh -c 'd=$(mktemp -d -p "$1"); ssh -o BatchMode=yes velto-test tar cf - -C "$2" "$3" | tar xf - -C "$d"' sh "$local_in" "$from" "$item")
        interleave velto_get scp_get tar_get
        report_process "$CASE download $shape (load $(load_average))" velto_get - "scp -O -r" scp_get
        report_process "$CASE download $shape" velto_get - "ssh tar c | tar x" tar_get
        # The copies checked after the timed part: the last download against its source.
        last=$(ls -td "$local_in"/*/ | head -n 1)
        diff -rq "$src/$item" "$last/$item" >/dev/null || echo "$CASE: the downloaded $shape copy differs from its source"
        rm -rf "${remote:?}"/* "${local_in:?}"/*
    done
    RUNS=$old_runs
    export PATH=$old_path
    rm -rf "$BENCH_DATA/send-big" "$BENCH_DATA/send-small" "$local_in"
    "$top/tests/support/sshd.sh" stop "$sshd_dir"
fi
