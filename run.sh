#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velto with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: running the self test (velto --selftest)."
    exec build/velto --selftest
fi
for arg in "$@"; do
    [ "$arg" = --selftest ] && exec build/velto "$@"
done
# The browser window is not part of this build yet: the self test is what runs.
exec build/velto --selftest "$@"
