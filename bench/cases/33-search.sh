# Search of a generated tree of 100,000 files and of the source tree (a real tree and four
# copies of it).
# - A name query against find -iname and fd.
# - Every file holding a word (in-process and as whole processes, interleaved) against
#   ripgrep (rg -l -i -uuu) and grep -rli. The hits are compared with grep -liI (C locale) over
#   the files under 1 MB, the text files Velto searches; the word is in no file name.
# - The first 150 hits of a word (in-process) against grep -rl | head.
# Goal: the word search at most 1.0 of ripgrep's time, with the same hits as grep.
# shellcheck shell=bash
tree=$BENCH_DATA/search-tree
if [ ! -d "$tree" ]; then
    "$BENCH_BIN/search_bench" make-tree "$tree" 100000
fi
warm "$tree"
velto=$(velto_seconds search_bench name "$tree" oice)
ours=$("$BENCH_BIN/search_bench" name "$tree" oice | awk '/^found/{print $2}')
theirs=$(find "$tree" -iname '*oice*' | wc -l)
[ "$ours" = "$theirs" ] || echo "$CASE: velto found $ours names, find $theirs"
report "$CASE name query" "$velto" "find -iname" "$(peer_seconds find "$tree" -iname '*oice*')"
if have fdfind; then
    velto_name=("$BENCH_BIN/velto_core_cli" search "$tree" 'kMDItemFSName == "*oice*"c')
    fd_name=(fdfind -HI -i -F oice "$tree")
    find_name=(find "$tree" -iname '*oice*')
    interleave velto_name fd_name find_name
    report_process "$CASE name query (load $(load_average))" velto_name "$velto" "fd -HI -i -F" fd_name
    report_process "$CASE name query" velto_name "$velto" "find -iname" find_name
fi

velto=$(velto_seconds search_bench word "$tree" zephyr 150)
ours=$("$BENCH_BIN/search_bench" word "$tree" zephyr 150 | awk '/^found/{print $2}')
[ "$ours" = 150 ] || echo "$CASE: velto found $ours of 150 word hits"
first150() { grep -rl zephyr "$1" | head -n 150; }
report "$CASE first 150 word hits" "$velto" "grep -rl | head -150" "$(peer_seconds first150 "$tree")"

# word_search LABEL TREE WORD: the whole word search on one tree.
word_search() {
    local label=$1 root=$2 word=$3
    local velto ours theirs
    velto=$(velto_seconds search_bench word "$root" "$word" 100000000)
    "$BENCH_BIN/velto_search" "$root" "$word" | sort >"$BENCH_DATA/velto-hits.txt"
    # xargs fails when one of its greps finds nothing (status 1): not an error here.
    { find "$root" -type f -size -1000000c -print0 | LC_ALL=C xargs -0 grep -liI -- "$word" || true; } | sort >"$BENCH_DATA/grep-hits.txt"
    ours=$(wc -l <"$BENCH_DATA/velto-hits.txt")
    theirs=$(wc -l <"$BENCH_DATA/grep-hits.txt")
    if cmp -s "$BENCH_DATA/velto-hits.txt" "$BENCH_DATA/grep-hits.txt"; then
        echo "$CASE $label: the same $ours hits as grep -liI on the text files under 1 MB"
    else
        echo "$CASE $label: hits differ: velto $ours, grep $theirs; first differences:"
        diff "$BENCH_DATA/velto-hits.txt" "$BENCH_DATA/grep-hits.txt" | head -n 6
    fi
    # The word search alone as a whole process.
    velto_word=("$BENCH_BIN/velto_search" "$root" "$word")
    rg_word=(rg -l -i -uuu -- "$word" "$root")
    grep_word=(grep -rli -- "$word" "$root")
    if have rg; then
        echo "$CASE $label: rg -l -i -uuu lists $("${rg_word[@]}" | wc -l) files (binary and larger files too)"
        interleave velto_word rg_word grep_word
        report_process "$CASE $label word (load $(load_average))" velto_word "$velto" "rg -l -i -uuu" rg_word
    else
        interleave velto_word grep_word
    fi
    report_process "$CASE $label word" velto_word "$velto" "grep -rli" grep_word
}
word_search generated "$tree" zephyr
word_search source "$(source_tree)" volatile
