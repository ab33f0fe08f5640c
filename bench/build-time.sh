#!/usr/bin/env bash
# bench/build-time.sh [REV]: how long Velto takes to build on a new two-core machine.
# Clones REV (default HEAD) of this repository into a temporary folder and prints
#   cold   .ci/run on two cores with the compiler cache off (build and all tests)
#   tests  the tests' share of it (CTest's own total)
#   .cpp   rebuild after touching one core source
#   header rebuild after touching one core header that most files include
# each as wall seconds and user+sys CPU seconds, beside the load average when it started.
# Other work on the machine slows the wall time more than the CPU time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
cores=${BUILD_BENCH_CORES:-0,1}
source_file=${BUILD_BENCH_SOURCE:-src/core/FileItem.cpp}
header_file=${BUILD_BENCH_HEADER:-src/core/FileItem.h}

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-buildtime.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$top" "$work/velto"
git -C "$work/velto" checkout -q "$(git -C "$top" rev-parse "$rev")"
cd "$work/velto"
export CCACHE_DISABLE=1

load() { cut -d' ' -f1 /proc/loadavg; }
# timed LABEL COMMAND...: runs COMMAND on the bench cores and prints one line of figures.
timed() {
    local label=$1; shift
    local before; before=$(load)
    local t0 t1 c0 c1
    t0=$(date +%s.%N)
    TIMEFORMAT='%U %S'
    local cpu
    { cpu=$( { time taskset -c "$cores" "$@" >"$work/$label.log" 2>&1; } 2>&1 ); } || {
        echo "$label failed; its output:" >&2; tail -n 40 "$work/$label.log" >&2; exit 1; }
    t1=$(date +%s.%N)
    read -r u s <<<"$cpu"
    printf '%-7s wall %7.1f s   cpu %7.1f s   load %s\n' "$label" \
        "$(echo "$t1 - $t0" | bc)" "$(echo "$u + $s" | bc)" "$before"
}

echo "Velto build times, $(git log -1 --format='%h %s' | cut -c1-60), cores $cores"
timed cold bash .ci/run
tests=$(grep -o 'Total Test time (real) = *[0-9.]*' "$work/cold.log" | grep -o '[0-9.]*$' || echo '?')
echo "tests   wall $tests s (inside cold)"
touch "$source_file"
timed .cpp cmake --build build
touch "$header_file"
timed header cmake --build build
