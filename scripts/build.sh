#!/usr/bin/env bash
# Configures (once) and builds Velto in build/. Incremental: ccache and Ninja keep rebuilds short.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths relative to the checkout, so another clone of the same code reuses the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# VELTO_JOBS: fewer compilers at once where several builds share one machine.
jobs="${VELTO_JOBS:-$(nproc)}"
if ! cmake --build build --parallel "$jobs"; then
    # CMake 3.25 with Ninja can miss moc for a header that a merge just added; refresh it once.
    rm -f build/*_autogen/timestamp
    cmake --build build --parallel "$jobs"
fi
