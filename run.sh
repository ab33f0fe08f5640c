#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velto with the given arguments: the browser
# window when there is a display, else the self test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
for arg in "$@"; do
    [ "$arg" = --selftest ] && exec build/velto "$@"
done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: running the self test (velto --selftest)."
    exec build/velto --selftest
fi
exec build/velto "$@"
