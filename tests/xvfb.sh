#!/usr/bin/env bash
# xvfb.sh start FOLDER COUNT | stop FOLDER
# The X servers on which the widget tests run a second time, with the xcb platform. CTest runs
# "start" once before the first of them and "stop" after the last (a fixture; see
# CMakeLists.txt). A display has one keyboard focus, which a test activating its window takes
# from any other test on it: so COUNT servers, each used by one test at a time. They belong to
# the CTest run that started them: server K's display number is in
# FOLDER/<ctest's pid>/K/display, where run-isolated.sh looks for it, so two runs in one build
# tree keep apart. A watcher stops them also when CTest ends without running "stop"
# (interrupted, or stopped at a failure); "start" clears what a killed run left.
source "$(dirname "$0")/e2e/lib.sh"
usage="usage: xvfb.sh start FOLDER COUNT | stop FOLDER"
action=${1:?$usage}
root=${2:?$usage}
ctest=$PPID

# Not yet ended: the server is not this script's child, and the init process may take its time
# to collect it.
running() {
    local state
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [ "$state" != Z ]
}

# Whether PID is still an Xvfb (and not a process that took its number since).
xvfb_pid() {
    local comm
    [[ $1 =~ ^[0-9]+$ ]] && read -r comm 2>/dev/null <"/proc/$1/comm" && [ "$comm" = Xvfb ]
}

# stop_server DIR: ends the servers and the watcher recorded in DIR, removes their lock files,
# sockets and DIR. Only processes that are still what DIR says are touched.
stop_server() {
    local dir=$1 slot pid n watcher i
    # read, not $(cat): on a busy machine every process started costs.
    read -r watcher 2>/dev/null <"$dir/watcher" || watcher=""
    if [ -n "$watcher" ] && [ "$watcher" != "$BASHPID" ] && grep -qs xvfb.sh "/proc/$watcher/cmdline"; then
        kill "$watcher" 2>/dev/null || true
    fi
    for slot in "$dir"/*/; do
        read -r pid 2>/dev/null <"$slot/pid" || continue
        xvfb_pid "$pid" && { kill "$pid" 2>/dev/null || true; }
    done
    for slot in "$dir"/*/; do
        read -r pid 2>/dev/null <"$slot/pid" || continue
        read -r n 2>/dev/null <"$slot/display" || n=""
        if xvfb_pid "$pid"; then
            for ((i = 0; i < 100; i++)); do
                running "$pid" || break
                sleep 0.05
            done
            running "$pid" && { kill -KILL "$pid" 2>/dev/null || true; }
        fi
        [[ $n =~ ^[0-9]+$ ]] && xvfb_remove_lock "$n" "$pid"
    done
    rm -rf "$dir"
}

case $action in
start)
    mkdir -p "$root"
    # Runs that ended without stopping their server (their CTest was killed outright).
    for dir in "$root"/*/; do
        dir=${dir%/}
        [ -d "$dir" ] || continue
        kill -0 "${dir##*/}" 2>/dev/null || stop_server "$dir"
    done
    count=${3:?$usage}
    dir=$root/$ctest
    stop_server "$dir"
    # Side by side: a server takes seconds to start on a busy machine.
    for ((k = 0; k < count; k++)); do
        mkdir -p "$dir/$k"
        (
            status=0
            xvfb_start "$dir/$k" || status=1
            echo "$XVFB_PID" >"$dir/$k/pid"
            exit $status
        ) </dev/null &
    done
    failed=0
    for ((k = 0; k < count; k++)); do
        wait -n || failed=1
    done
    if [ "$failed" = 1 ]; then
        for ((k = 0; k < count; k++)); do
            [ -s "$dir/$k/display" ] || echo "no X display: $(tail -n 3 "$dir/$k/xvfb.log")" >&2
        done
        stop_server "$dir"
        exit 1
    fi
    for ((k = 0; k < count; k++)); do
        read -r pid <"$dir/$k/pid"
        read -r n <"$dir/$k/display"
        echo "Xvfb $pid on :$n"
    done
    # Out of CTest's sight (it waits for whatever holds the test's output) and deaf to the
    # Ctrl+C that ends CTest, so it can clean up after it.
    (
        trap '' INT HUP
        while kill -0 "$ctest" 2>/dev/null; do
            sleep 1
        done
        stop_server "$dir"
    ) </dev/null >/dev/null 2>&1 &
    echo "$!" >"$dir/watcher"
    ;;
stop)
    stop_server "$root/$ctest"
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
