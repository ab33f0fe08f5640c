# Web mail: memory of each idle account (its own profile and page) beside the first one,
# which also starts the web engine. Read as megabytes in the "velto" column; the goal column
# holds no peer, only the figure the first account took.
out=$("$BENCH_BIN/mail_bench")
grep -v '^seconds ' <<<"$out" >&2
first=$(awk '/^megabytes-first /{print $2}' <<<"$out")
report "$CASE MB per idle account" "$(awk '/^megabytes-per-account /{print $2}' <<<"$out")" "MB of the first account" "$first"
