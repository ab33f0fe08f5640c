#!/usr/bin/env bash
# sshd.sh: a throw-away OpenSSH server on 127.0.0.1 for the tests, run as the user running them.
#
#   sshd.sh prepare DIR PORT   keys, server and client configuration in DIR (made, mode 0700)
#   sshd.sh run DIR            runs the server in the foreground (exec: the caller owns its pid),
#                              logging to DIR/sshd.log
#   sshd.sh start DIR          prepare on a free port, run in the background, wait until it
#                              listens and a login works; prints "port N"; DIR/pid holds its pid
#   sshd.sh stop DIR           ends a server that start began
#
# What DIR holds for the tests:
#   bin/ssh         the client with this configuration (-F); put DIR/bin first on PATH
#   ssh_config      Host "velto-test" (and "127.0.0.1") with the port, user, client key and
#                   known hosts below
#   known_hosts     the server's key for [127.0.0.1]:PORT
#   host_key.pub    the server's public key
#   home/           the server side's HOME (so "~" and ~/Downloads on the server stay here)
#   env             VELTO_SSHD_PORT, VELTO_SSHD_USER, VELTO_SSHD_HOME, VELTO_SSHD_ALIAS
# Exit status 3 with a sentence on standard error: no server can run here (missing package,
# no login shell for the user); tests skip with that sentence.
set -euo pipefail

sshd_bin=/usr/sbin/sshd
cmd=${1:?usage: sshd.sh prepare|run|start|stop DIR [PORT]}
dir=${2:?usage: sshd.sh prepare|run|start|stop DIR [PORT]}

prepare() {
    local port=$1 user home
    [ -x "$sshd_bin" ] || { echo "no OpenSSH server here (scripts/install-deps.sh installs openssh-server)" >&2; exit 3; }
    command -v ssh-keygen >/dev/null || { echo "no ssh-keygen here (openssh-client)" >&2; exit 3; }
    user=$(id -un)
    mkdir -p "$dir/bin" "$dir/home"
    chmod 700 "$dir"
    rm -f "$dir/host_key" "$dir/host_key.pub" "$dir/client_key" "$dir/client_key.pub"
    ssh-keygen -q -t ed25519 -N '' -C velto-test-host -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -C velto-test-client -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    # sshd run as root wants its privilege separation folder (the package's service makes it).
    if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
        mkdir -p /run/sshd
        chmod 755 /run/sshd
    fi
    cat >"$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $user
SetEnv HOME=$dir/home
PrintMotd no
MaxStartups 100
MaxSessions 100
EOF
    printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
    cat >"$dir/ssh_config" <<EOF
Host velto-test 127.0.0.1
    HostName 127.0.0.1
    Port $port
    User $user
    IdentityFile $dir/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $dir/known_hosts
    GlobalKnownHostsFile /dev/null
    ControlMaster no
EOF
    cat >"$dir/bin/ssh" <<EOF
#!/bin/sh
exec /usr/bin/ssh -F '$dir/ssh_config' "\$@"
EOF
    chmod 755 "$dir/bin/ssh"
    cat >"$dir/env" <<EOF
VELTO_SSHD_PORT=$port
VELTO_SSHD_USER=$user
VELTO_SSHD_HOME=$dir/home
VELTO_SSHD_ALIAS=velto-test
EOF
}

case $cmd in
prepare)
    prepare "${3:?port}"
    ;;
run)
    exec "$sshd_bin" -D -f "$dir/sshd_config" -E "$dir/sshd.log"
    ;;
start)
    for attempt in $(seq 1 20); do
        port=$((20000 + RANDOM % 40000))
        prepare "$port"
        : >"$dir/sshd.log"
        # Its own standard streams go nowhere: a caller reading this script's output through a
        # pipe would otherwise wait for the server to end.
        "$sshd_bin" -D -f "$dir/sshd_config" -E "$dir/sshd.log" </dev/null >/dev/null 2>&1 &
        echo $! >"$dir/pid"
        for _ in $(seq 1 100); do
            grep -q 'Server listening' "$dir/sshd.log" && break
            kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
            sleep 0.05
        done
        if grep -q 'Server listening' "$dir/sshd.log"; then
            if ! out=$("$dir/bin/ssh" -o BatchMode=yes velto-test true 2>&1); then
                kill "$(cat "$dir/pid")" 2>/dev/null || true
                echo "sshd runs, but $(id -un) can't log in through it: $out" >&2
                exit 3
            fi
            echo "port $port"
            exit 0
        fi
        kill "$(cat "$dir/pid")" 2>/dev/null || true
        wait "$(cat "$dir/pid")" 2>/dev/null || true
    done
    echo "sshd didn't start: $(tail -n 3 "$dir/sshd.log" | tr '\n' ' ')" >&2
    exit 3
    ;;
stop)
    [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
    ;;
*)
    echo "usage: sshd.sh prepare|run|start|stop DIR [PORT]" >&2
    exit 2
    ;;
esac
