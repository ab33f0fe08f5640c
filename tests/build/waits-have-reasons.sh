#!/bin/bash
# A test waits for a condition (a signal, a state line, workers drained), never for a fixed
# time: a pause is either too short on a loaded machine or wasted on an idle one. This check
# reads the tests under TESTS (the first argument) and fails on
#   - a call of QTest's fixed pause (qWait, not qWaitFor) in a C++ test, and
#   - a fixed "sleep N" at the top level of a real-display script (tests/e2e/*.sh; the
#     polling loops inside a script's functions and lib.sh's helpers wait for conditions),
# unless the line, or the comment right above it, says why time itself must pass with a comment
# starting "UNAVOIDABLE:" ("// UNAVOIDABLE: …" in C++, "# UNAVOIDABLE: …" in a script), for
# example to show that something does not happen within a quiet time.
set -u
tests=${1:?usage: waits-have-reasons.sh TESTS}
failed=0

report() {
    echo "$1: $2"
    failed=1
}

# excused FILE LINE MARKER COMMENT-START: whether the line, or the block of comment lines just
# above it, holds the marker.
excused() {
    local file=$1 line=$2 marker=$3 start=$4
    awk -v line="$line" -v marker="$marker" -v start="$start" '
        NR < line { if (index($0, marker) && substr($0, match($0, /[^[:space:]]/), length(start)) == start) found = 1
                    else if (substr($0, match($0, /[^[:space:]]/), length(start)) != start) found = 0 }
        NR == line { exit !(found || index($0, marker)) }' "$file"
}

# C++: every qWait outside a comment.
while IFS=: read -r file line text; do
    [[ $text =~ ^[[:space:]]*// ]] && continue
    excused "$file" "$line" "// UNAVOIDABLE:" "//" && continue
    report "$file:$line" "QTest::qWait without \"// UNAVOIDABLE:\" saying why no condition can be waited for"
done < <(grep -rnE --include='*.cpp' --include='*.h' 'QTest::qWait\(' "$tests")

# Scripts: "sleep" outside a function body ("name() {" to the "}" in the first column).
for file in "$tests"/e2e/*.sh; do
    [ "$(basename "$file")" = lib.sh ] && continue
    while IFS=: read -r line text; do
        report "$file:$line" "a fixed sleep without \"# UNAVOIDABLE:\" saying why no condition can be waited for: $text"
    done < <(awk '
        /^[A-Za-z_][A-Za-z0-9_]*\(\)[[:space:]]*\{/ && !/\}[[:space:]]*(#.*)?$/ { inside = 1 }
        inside && /^\}/ { inside = 0; next }
        !inside && /(^|[;&|({[:space:]])sleep[[:space:]]+[0-9.]+/ && $0 !~ /^[[:space:]]*#/ \
            && $0 !~ /# UNAVOIDABLE:/ && !excused {
            print NR ":" $0
        }
        # The comment block above a line excuses it when one of its lines holds the marker.
        /^[[:space:]]*#/ { excused = excused || /# UNAVOIDABLE:/; next }
        { excused = 0 }' "$file")
done

if [ "$failed" = 0 ]; then
    echo "every fixed wait in the tests says why"
fi
exit "$failed"
