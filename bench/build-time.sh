#!/usr/bin/env bash
# bench/build-time.sh [REV...]: how long Velto takes to build on a new two-core machine.
# For each REV (default HEAD) clones this repository into a temporary folder and prints
#   cold    .ci/run on two cores with the compiler cache off (configure, build, all tests)
#   build   the build's share of it (cold minus the tests)
#   tests   the tests' share (CTest's own total)
#   .cpp    rebuild after touching one core source
#   header  rebuild after touching one core header that most files include
# each as wall seconds and user+sys CPU seconds, beside the load average when it started.
# Other work on the machine slows the wall time far more than the CPU time: on a busy
# machine compare the CPU figures, and give several revisions in one call (main HEAD) so
# they are measured back to back in the same conditions.
#   BUILD_BENCH_CORES   the cores to build on (taskset list, default 0,1)
#   BUILD_BENCH_BUILD_ONLY=1  scripts/build.sh instead of .ci/run (no tests)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cores=${BUILD_BENCH_CORES:-0,1}
source_file=${BUILD_BENCH_SOURCE:-src/core/FileItem.cpp}
header_file=${BUILD_BENCH_HEADER:-src/core/FileItem.h}
[ $# -gt 0 ] || set -- HEAD

# As many jobs as bench cores, whatever the caller's OMP_NUM_THREADS says (nproc honours it).
jobs=$(taskset -c "$cores" env -u OMP_NUM_THREADS nproc)
export OMP_NUM_THREADS=$jobs
export CCACHE_DISABLE=1

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-buildtime.XXXXXXXX")
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
row() { printf '  %-7s wall %7.1f s   cpu %7.1f s   load %s\n' "$@"; }
# timed LABEL COMMAND...: runs COMMAND on the bench cores, prints one row and keeps the
# wall seconds in $wall.
timed() {
    local label=$1; shift
    local before t0 t1 cpu u s
    before=$(load)
    t0=$(date +%s.%N)
    TIMEFORMAT='%U %S'
    { cpu=$( { time taskset -c "$cores" "$@" >"$work/$label.log" 2>&1; } 2>&1 ); } || {
        echo "$label failed; its output:" >&2; tail -n 40 "$work/$label.log" >&2; exit 1; }
    t1=$(date +%s.%N)
    read -r u s <<<"$cpu"
    wall=$(echo "$t1 - $t0" | bc)
    row "$label" "$wall" "$(echo "$u + $s" | bc)" "$before"
}

echo "Velto build times on cores $cores ($jobs jobs), compiler cache off"
for rev in "$@"; do
    commit=$(git -C "$top" rev-parse "$rev^{commit}")
    rm -rf "$work/velto"
    git clone -q "$top" "$work/velto"
    git -C "$work/velto" checkout -q "$commit"
    echo "$rev: $(git -C "$work/velto" log -1 --format='%h %s' | cut -c1-70)"
    cd "$work/velto"
    if [ "${BUILD_BENCH_BUILD_ONLY:-0}" = 1 ]; then
        timed cold scripts/build.sh
    else
        timed cold bash .ci/run
        tests=$(grep -o 'Total Test time (real) = *[0-9.]*' "$work/cold.log" | grep -o '[0-9.]*$' || echo 0)
        printf '  %-7s wall %7.1f s\n' build "$(echo "$wall - $tests" | bc)"
        printf '  %-7s wall %7.1f s\n' tests "$tests"
    fi
    touch "$source_file"
    timed .cpp cmake --build build
    touch "$header_file"
    timed header cmake --build build
    cd "$top"
done
