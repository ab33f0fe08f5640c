#!/usr/bin/env bash
# A plan that would disguise a name, on a real X server against the scripted chat server: the
# model proposes to rename aws-backup.txt to "backup<U+202E>txt.sh" (a right-to-left override
# that makes a shell script read as "backuphs.txt") beside an ordinary rename. The sheet shows
# the disguised rename blocked with its reason and the override as its code; Apply carries out
# only the ordinary rename, and no name with the override is made.
# Usage: plandisguise.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

work="$E2E_HOME/Work"
mkdir -p "$work"
printf 'just a backup\n' >"$work/aws-backup.txt"
printf 'notes\n' >"$work/notes.txt"
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"tool_calls": [{"id": "p1", "name": "propose_plan", "arguments": "{\"summary\": \"Name the backup and the notes\", \"operations\": [{\"op\": \"rename\", \"path\": \"~/Work/aws-backup.txt\", \"new_name\": \"backup\u202Etxt.sh\"}, {\"op\": \"rename\", \"path\": \"~/Work/notes.txt\", \"new_name\": \"Meeting notes.txt\"}]}"}]},
  {"text": "Done."}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$work"
win=$(wait_window)
wait_idle

window_named() {
    local id
    for id in $(velto_windows); do
        [ "$(window_title "$id")" = "$1" ] && { printf '%s\n' "$id"; return 0; }
    done
    return 1
}

key "$win" ctrl+shift+k
wait_idle
type_text "$win" "tidy up my work folder"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
wait_for 'window_named "Review Velto'"'"'s plan" >/dev/null' 30
sheet=$(window_named "Review Velto's plan")
wait_idle
shot plandisguise-review >/dev/null
pass "the proposed plan opened the review sheet"

if command -v tesseract >/dev/null 2>&1; then
    export OMP_THREAD_LIMIT=1
    import -display "$E2E_DISPLAY" -window "$sheet" "$E2E_BASE/sheet.png"
    convert "$E2E_BASE/sheet.png" -resize 200% "$E2E_BASE/sheet-big.png"
    text=$(tesseract "$E2E_BASE/sheet-big.png" - 2>/dev/null | tr '\n' ' ')
    # The blocked row itself is drawn dimmed, too faint to read back; the sheet model's test
    # holds its text ("backup[U+202E]txt.sh"), and the screenshot shows it.
    for expected in "1 blocked" "text-direction character" "Apply 1 Change"; do
        grep -qiF "$expected" <<<"$text" || fail "the sheet does not show \"$expected\": $text"
    done
    # The disguise itself never shows: the reordered name would read "backuphs.txt".
    ! grep -qiF "backuphs" <<<"$text" || fail "the sheet shows the disguised name: $text"
    pass "the sheet blocks the disguised rename with its reason"
fi

key "$sheet" Return
wait_for '! window_named "Review Velto'"'"'s plan" >/dev/null' 30
wait_for '[ -f "$work/Meeting notes.txt" ]' 30
[ -f "$work/aws-backup.txt" ] || fail "aws-backup.txt was renamed: $(ls "$work")"
if ls "$work" | grep -q $'\xe2\x80\xae'; then
    fail "a name with the override was made: $(ls "$work")"
fi
pass "Apply carried out only the ordinary rename; no name holds the override"
wait_idle
shot plandisguise-applied >/dev/null

quit_velto "$win"
[ "$(chat_requests)" -eq 1 ] || fail "the plan made $(chat_requests) requests"
