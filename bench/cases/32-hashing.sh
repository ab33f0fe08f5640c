# SHA-256 of a 1 GiB file against openssl dgst and sha256sum.
# shellcheck shell=bash
file=$BENCH_DATA/one-gib.bin
[ -f "$file" ] || "$BENCH_BIN/walks_bench" make-file "$file" 1024
cat "$file" >/dev/null
velto=$(velto_seconds walks_bench sha "$file")
ours=$("$BENCH_BIN/walks_bench" sha "$file" | awk '/^sha256/{print $2}')
theirs=$(sha256sum "$file" | cut -d' ' -f1)
[ "$ours" = "$theirs" ] || echo "$CASE: digest $ours differs from sha256sum's $theirs"
have openssl && report "$CASE sha-256 1 GiB" "$velto" "openssl dgst -sha256" "$(peer_seconds openssl dgst -sha256 "$file")"
have sha256sum && report "$CASE sha-256 1 GiB" "$velto" "sha256sum" "$(peer_seconds sha256sum "$file")"
