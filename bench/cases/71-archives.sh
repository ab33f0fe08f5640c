# Compress and Extract Here through Velto's own actions (bench/velto_cli: staging name, the
# checks of every entry, the move into place, the undo group) against the plain tools, both
# as whole processes, interleaved, each output removed between runs (not timed):
# - the source tree (five copies of /usr/include and /usr/share/doc) into one zip, against
#   `zip -r -q`; goal within 1.0;
# - that zip unpacked beside itself, against `bsdtar -xf`; goal within 1.0;
# - a 2 GB .xz decompressed: peak memory under 64 MiB (streamed), against `xz -dk`.
# shellcheck shell=bash

# paired_runs VELTO_NAME VELTO_CLEANUP PEER_NAME PEER_CLEANUP: like interleave, for two
# commands whose output must be removed after each run, outside the timing.
paired_runs() {
    local -A times rss
    local name i line
    local -n vcmd=$1 pcmd=$3
    times[$1]=""; times[$3]=""; rss[$1]=""; rss[$3]=""
    for ((i = 0; i < RUNS; i++)); do
        line=$("$BENCH_BIN/measure" "${vcmd[@]}"); eval "$2"
        times[$1]+="${line%% *} "; line=${line#* }; rss[$1]+="${line%% *} "
        line=$("$BENCH_BIN/measure" "${pcmd[@]}"); eval "$4"
        times[$3]+="${line%% *} "; line=${line#* }; rss[$3]+="${line%% *} "
    done
    for name in "$1" "$3"; do
        read -r MED_S[$name] MIN_S[$name] MAX_S[$name] < <(tr ' ' '\n' <<<"${times[$name]}" | grep . | sort -g |
            awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int(NR / 2) + 1], v[1], v[NR] }')
        MED_KIB[$name]=$(tr ' ' '\n' <<<"${rss[$name]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }')
    done
}

if have zip && have bsdtar; then
    tree=$(source_tree)
    items=("$tree"/copy*)
    velto_zip=("$BENCH_BIN/velto_cli" compress "${items[@]}")
    zip_by_hand=(bash -c 'cd "$0" && zip -r -q "$0/by-hand.zip" "${@}"' "$tree" "${items[@]##*/}")
    paired_runs velto_zip 'rm -f "$tree/Archive.zip"' zip_by_hand 'rm -f "$tree/by-hand.zip"'
    report_process "$CASE compress $(find "$tree" | wc -l) entries (load $(load_average))" velto_zip - "zip -r -q" zip_by_hand

    unpack=$BENCH_DATA/unpack
    mkdir -p "$unpack/by-hand"
    (cd "$tree" && zip -r -q "$unpack/tree.zip" "${items[@]##*/}")
    cat "$unpack/tree.zip" >/dev/null
    velto_extract=("$BENCH_BIN/velto_cli" extract "$unpack/tree.zip")
    bsdtar_by_hand=(bsdtar -xf "$unpack/tree.zip" -C "$unpack/by-hand")
    paired_runs velto_extract 'rm -rf "$unpack/tree"' bsdtar_by_hand 'rm -rf "$unpack/by-hand" && mkdir "$unpack/by-hand"'
    report_process "$CASE extract that zip (load $(load_average))" velto_extract - "bsdtar -xf" bsdtar_by_hand
    rm -rf "$unpack"
fi

if have xz; then
    packed=$BENCH_DATA/xz
    mkdir -p "$packed"
    # Text that packs about 4:3, so the size limits of a bomb are not reached: 2 GB unpacked.
    head -c 1500000000 /dev/urandom | base64 -w 76 | xz -0 -T2 >"$packed/big.txt.xz"
    cat "$packed/big.txt.xz" >/dev/null
    velto_xz=("$BENCH_BIN/velto_cli" extract "$packed/big.txt.xz")
    mkdir "$packed/by-hand"
    ln "$packed/big.txt.xz" "$packed/by-hand/big.txt.xz"
    xz_by_hand=(xz -dk "$packed/by-hand/big.txt.xz")
    saved_runs=$RUNS
    RUNS=$((RUNS < 3 ? RUNS : 3))
    paired_runs velto_xz 'rm -f "$packed/big.txt"' xz_by_hand 'rm -f "$packed/by-hand/big.txt"'
    RUNS=$saved_runs
    report_process "$CASE decompress 2 GB .xz (load $(load_average))" velto_xz - "xz -dk" xz_by_hand
    awk -v k="${MED_KIB[velto_xz]}" 'BEGIN { printf "%-34s %.1f MiB peak (goal under 64 MiB)\n", "archives xz memory", k / 1024 }'
    rm -rf "$packed"
fi
