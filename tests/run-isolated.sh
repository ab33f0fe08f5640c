#!/usr/bin/env bash
# run-isolated.sh --same-user|--unprivileged PROGRAM [ARGS...]
# Runs PROGRAM with HOME and the XDG folders in a fresh private folder, removed afterwards.
# --unprivileged: when run as root, the program runs as "nobody" (root ignores file modes),
# and finds in VELTO_ROOT_OWNED_FILE a file of root's that anyone may write (mode 0666), in its
# temporary folder: what Velto must never write through a link to, nor take for its own.
# VELTO_XVFB: run on an X server of tests/xvfb.sh (started by CTest, this script's parent).
set -euo pipefail
mode=$1; shift
program=$1; shift

base=$(mktemp -d "${TMPDIR:-/tmp}/velto-test.XXXXXXXX")
# gvfs may still show shares in the runtime folder: unmounted first, and never descended
# into, so removing the folder cannot remove a share's files.
cleanup() {
    umount -l "$base/runtime/gvfs" 2>/dev/null || fusermount3 -u -z "$base/runtime/gvfs" 2>/dev/null || true
    chmod -R u+rwX "$base" 2>/dev/null || true
    rm -rf --one-file-system "$base"
}
trap cleanup EXIT
mkdir -p "$base/home" "$base/runtime" "$base/tmp"
chmod 700 "$base/runtime"
source "$(dirname "$0")/system-xdg.sh"
system_xdg "$base/xdg"

# VELTO_REDUCED_MOTION: views take their new state without animating (src/widgets/Motion.h).
env_args=(HOME="$base/home" XDG_DATA_HOME="$base/home/.local/share" XDG_CACHE_HOME="$base/home/.cache"
          XDG_CONFIG_HOME="$base/home/.config" XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp"
          XDG_DATA_DIRS="$XDG_DATA_DIRS_PRIVATE" XDG_CONFIG_DIRS="$XDG_CONFIG_DIRS_PRIVATE"
          QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" LANG="${LANG:-C.UTF-8}" LC_ALL=C.UTF-8
          PATH="$PATH" VELTO_TEST_BASE="$base" VELTO_REDUCED_MOTION=1)
# The widget tests' second run: on an X server that tests/xvfb.sh started for this CTest run,
# whose number is in FOLDER/<ctest's pid>/K/display for VELTO_XVFB=FOLDER/K.
if [ -n "${VELTO_XVFB:-}" ]; then
    display=$(cat "${VELTO_XVFB%/*}/$PPID/${VELTO_XVFB##*/}/display" 2>/dev/null || true)
    [[ $display =~ ^[0-9]+$ ]] || { echo "no X server for $VELTO_XVFB (run this test with ctest)" >&2; exit 1; }
    env_args+=(DISPLAY=":$display")
fi
[ -n "${VELTO_DESKTOP_TRASH_TEST:-}" ] && env_args+=(VELTO_DESKTOP_TRASH_TEST="$VELTO_DESKTOP_TRASH_TEST")
[ -n "${VELTO_NO_TOOLS:-}" ] && env_args+=(VELTO_NO_TOOLS="$VELTO_NO_TOOLS")
[ -n "${VELTO_WRITE_GOLDEN:-}" ] && env_args+=(VELTO_WRITE_GOLDEN="$VELTO_WRITE_GOLDEN")

if [ "$mode" = --unprivileged ] && [ "$(id -u)" = 0 ]; then
    # Copies of the program and of any program passed as an argument, so "nobody" needs
    # no access to the build tree.
    mkdir -p "$base/bin"
    cp "$program" "$base/bin/"
    program="$base/bin/$(basename "$program")"
    args=()
    for a in "$@"; do
        if [ -f "$a" ] && [ -x "$a" ]; then cp "$a" "$base/bin/"; a="$base/bin/$(basename "$a")"; fi
        args+=("$a")
    done
    set -- "${args[@]}"
    chmod 755 "$base"
    chown -R nobody:nogroup "$base/home" "$base/runtime" "$base/tmp"
    printf 'root owns this\n' >"$base/tmp/root-owned.txt"
    chmod 666 "$base/tmp/root-owned.txt"
    env_args+=(VELTO_ROOT_OWNED_FILE="$base/tmp/root-owned.txt")
    cd "$base/home"
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -i "${env_args[@]}" "$program" "$@"
else
    cd "$base/home"
    env -i "${env_args[@]}" "$program" "$@"
fi
