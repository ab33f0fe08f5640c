#!/usr/bin/env bash
# Mounting a WebDAV share on a real X server, against rclone serving a folder on 127.0.0.1
# with a user and a password, through gvfs on a private session bus: Connect to Server with
# a dav:// address asks for the password in Velto's own sign-in prompt; a wrong one keeps the
# sheet open with "wrong name or password"; the right one opens the share in the pane, the
# sidebar lists it, a file pasted into it arrives in the server's folder, and Eject in the
# row's menu unmounts it and the pane leaves it.
# Usage: shares.sh path/to/velto [screenshot-folder]
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    command -v dbus-run-session >/dev/null 2>&1 || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
    exec dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for tool in rclone gdbus tesseract python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/gvfsd-dav ] || { echo "SKIP: gvfs has no WebDAV backend (gvfs-backends)"; exit 77; }
# gvfs is started by the bus: it must see the private folders, so its shares appear under
# this run's runtime folder, where velto looks for them.
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'HOME': '$E2E_HOME', 'XDG_RUNTIME_DIR': '$E2E_BASE/runtime', 'XDG_CACHE_HOME': '$E2E_HOME/.cache'}" >/dev/null
start_display

served="$E2E_BASE/served"
mkdir -p "$served" "$E2E_HOME/Local"
printf 'on the server\n' >"$served/served.txt"
printf 'written through velto\n' >"$E2E_HOME/Local/local.txt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
: >"$E2E_BASE/rclone.conf"
rclone serve webdav "$served" --addr "127.0.0.1:$port" --user alice --pass 'right pw' \
    --config "$E2E_BASE/rclone.conf" >"$E2E_BASE/rclone.log" 2>&1 &
E2E_PIDS+=("$!")
wait_for "python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", $port), 1)' 2>/dev/null"

start_velto -VeltoFolder "$E2E_HOME/Local" -viewMode list
win=$(wait_window)
wait_for '[ "$(window_title "$win")" = "Local — ~/Local" ]'
wait_idle
# local.txt is the only item: select it and copy it, to paste into the share later.
key "$win" ctrl+a ctrl+c

visible_named() { { xdotool search --all --onlyvisible --pid "$VELTO_PID" --name "^$1\$" 2>/dev/null || true; } | head -n 1; }
# window_text ID: the text in a window of velto, read off the screen.
window_text() {
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    convert "$(shot shares-read)" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 200% "$E2E_BASE/window.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$E2E_BASE/window.png" - 2>/dev/null | tr '\n' ' '
}
# sign_in PASSWORD: waits for the sign-in prompt and answers it.
# The sheet's busy bar keeps moving behind the prompt, so only the prompt itself must be still.
prompt_still() {
    import -display "$E2E_DISPLAY" -window "$1" "$E2E_BASE/prompt-now.ppm" 2>/dev/null || return 1
    if [ -f "$E2E_BASE/prompt-before.ppm" ] \
        && [ "$(pixels_changed "$E2E_BASE/prompt-before.ppm" "$E2E_BASE/prompt-now.ppm")" -le "$E2E_STILL_PIXELS" ]; then
        return 0
    fi
    mv "$E2E_BASE/prompt-now.ppm" "$E2E_BASE/prompt-before.ppm"
    return 1
}
sign_in() {
    wait_for '[ -n "$(visible_named "Sign In")" ]' 60
    prompt=$(visible_named "Sign In")
    rm -f "$E2E_BASE/prompt-before.ppm"
    wait_for 'prompt_still "$prompt"' 30
    xdotool windowfocus --sync "$prompt"
    xdotool type --delay 20 "$1"
}

key "$win" ctrl+alt+k
wait_idle
# The sheet has the keyboard, with "smb://" selected in its field.
xdotool type --delay 20 "dav://alice@127.0.0.1:$port/"
xkey --clearmodifiers Return
sign_in 'wrong pw'
shot shares-prompt >/dev/null
xkey --clearmodifiers Return
sheet=$(visible_named "Connect to Server")
[ -n "$sheet" ] || fail "Connect to Server closed after a wrong password"
wait_for '[ -z "$(visible_named "Sign In")" ]'
wait_for 'window_text "$sheet" | grep -qi "wrong name or password"' 60
shot shares-wrong-password >/dev/null
pass "a wrong password keeps the sheet open with “wrong name or password” (screenshot shares-wrong-password)"

xdotool windowfocus --sync "$sheet"
xkey --clearmodifiers Return
sign_in 'right pw'
xkey --clearmodifiers Return
share="$E2E_BASE/runtime/gvfs/dav:host=127.0.0.1,port=$port,ssl=false,user=alice"
wait_for '[ -z "$(visible_named "Connect to Server")" ]' 60
wait_for '[ -f "$share/served.txt" ]' 30
wait_for '[ "$(window_title "$win")" != "Local — ~/Local" ]' 30
wait_idle
shot shares-opened >/dev/null
window_text "$win" | grep -q "served" || fail "the pane does not list served.txt (title: $(window_title "$win"))"
pass "the share opened in the pane as “$(window_title "$win")” (screenshot shares-opened)"

key "$win" ctrl+v
wait_for '[ -f "$served/local.txt" ]' 60
wait_for 'cmp -s "$served/local.txt" "$E2E_HOME/Local/local.txt"' 30
wait_idle
shot shares-pasted >/dev/null
pass "a file pasted into the share arrived in the server's folder (screenshot shares-pasted)"

# The share's row in the sidebar (under Computer): Eject is the last entry of its menu.
click "$win" 80 299 3
wait_idle
shot shares-eject-menu >/dev/null
xkey --clearmodifiers Up Return
# A failed unmount is said in a warning over the window, with gvfs's reason.
wait_for '[ ! -e "$share/served.txt" ] || [ -n "$(visible_named Velto)" ]' 60
warning=$(visible_named Velto)
[ -z "$warning" ] || fail "Eject failed: $(window_text "$warning")"
# The pane leaves the folder that went with the share.
wait_for '[ "$(window_title "$win")" = "home — ~" ]' 30
wait_idle
shot shares-ejected >/dev/null
window_text "$win" | grep -q "alice@127" && fail "the sidebar still lists the share after Eject"
pass "Eject in the share's menu unmounted it, the pane went home and the sidebar dropped it (screenshot shares-ejected)"

quit_velto "$win"
grep -q "right pw" "$E2E_CONF" && fail "the password was written to the settings"
grep -q "wrong pw" "$E2E_BASE/velto.log" && fail "the password was written to the log"
pass "the password is in neither the settings nor the log"
