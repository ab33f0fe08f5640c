# The privacy filter over a listing of 10,000 entries (plain files, environment files,
# keys, links to plain files and into a .ssh folder) against find applying the name rules
# to the same folder. Goal: under 0.010 s for the whole listing.
# shellcheck shell=bash
dir=$BENCH_DATA/privacy10k
if [ ! -d "$dir" ]; then
    mkdir -p "$dir" "$BENCH_DATA/privacy-ssh/.ssh"
    (
        cd "$dir"
        seq -f "report-%05g.txt" 1 9400 | xargs touch
        seq -f "app-%03g.env" 1 100 | xargs touch
        seq -f "cert-%03g.pem" 1 100 | xargs touch
        seq -f "notes-%03g.md" 1 100 | xargs touch
        for i in $(seq 1 200); do ln -s "report-$(printf %05d "$i").txt" "link-$i.txt"; done
        for i in $(seq 1 100); do ln -s "$BENCH_DATA/privacy-ssh/.ssh" "keys-$i"; done
    )
fi
out=$("$BENCH_BIN/privacy_bench" "$dir")
grep -v '^seconds ' <<<"$out" >&2
velto=$(awk '/^seconds /{print $2}' <<<"$out" | tail -n 1)
report "$CASE" "$velto" "find -maxdepth 1 (name rules)" \
    "$(peer_seconds find "$dir" -maxdepth 1 ! -iname '*.env' ! -iname '.env.*' ! -iname '*.pem' ! -iname '*.key' ! -iname 'id_rsa' ! -iname 'credentials')"
