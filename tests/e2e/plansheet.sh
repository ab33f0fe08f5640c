#!/usr/bin/env bash
# The plan review sheet on a real X server against the scripted chat server: the model
# proposes three renames, a move into a new folder and a trash, plus a move into ~/.ssh and a
# rename with "/" in the new name. The sheet shows those two blocked with their reasons; Apply
# (Return) carries out the rest, which the disk and trash-list show; the activity log holds one
# entry; one Ctrl+Z pressed right after Apply (the keyboard was in the assistant's input before
# the sheet) undoes the whole plan.
# Usage: plansheet.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v trash-list >/dev/null 2>&1 || { echo "SKIP: trash-list is not installed"; exit 77; }
start_display

inbox="$E2E_HOME/Inbox"
mkdir -p "$inbox" "$E2E_HOME/.ssh"
chmod 700 "$E2E_HOME/.ssh"
for name in scan1.pdf scan2.pdf notes.txt photo.jpg setup.deb key.txt draft.txt; do
    printf '%s\n' "$name" >"$inbox/$name"
done
cat >"$E2E_BASE/replies.json" <<'JSON'
[
  {"tool_calls": [{"id": "p1", "name": "propose_plan", "arguments": "{\"summary\": \"Tidy the Inbox: name the scans, file the photo, trash the installer\", \"operations\": [{\"op\": \"rename\", \"path\": \"~/Inbox/scan1.pdf\", \"new_name\": \"2026-01 Invoice.pdf\"}, {\"op\": \"rename\", \"path\": \"~/Inbox/scan2.pdf\", \"new_name\": \"2026-02 Invoice.pdf\"}, {\"op\": \"rename\", \"path\": \"~/Inbox/notes.txt\", \"new_name\": \"Meeting notes.txt\"}, {\"op\": \"create_folder\", \"parent\": \"~/Inbox\", \"name\": \"Photos\"}, {\"op\": \"move\", \"path\": \"~/Inbox/photo.jpg\", \"destination_folder\": \"~/Inbox/Photos\"}, {\"op\": \"trash\", \"path\": \"~/Inbox/setup.deb\"}, {\"op\": \"move\", \"path\": \"~/Inbox/key.txt\", \"destination_folder\": \"~/.ssh\"}, {\"op\": \"rename\", \"path\": \"~/Inbox/draft.txt\", \"new_name\": \"../outside.txt\"}]}"}]},
  {"text": "Done."}
]
JSON
start_chat_server "$E2E_BASE/replies.json"

start_velto -VeltoFolder "$inbox"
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
type_text "$win" "tidy up my inbox"
key "$win" Return
wait_for '[ "$(chat_requests)" -ge 1 ]' 30
wait_for 'window_named "Review Velto'"'"'s plan" >/dev/null' 30
sheet=$(window_named "Review Velto's plan")
wait_idle
shot plansheet-review >/dev/null
pass "the proposed plan opened the review sheet"

# The sheet's words, read back off its window, when text recognition is at hand.
sheet_text() {
    import -display "$E2E_DISPLAY" -window "$sheet" "$E2E_BASE/sheet.png"
    convert "$E2E_BASE/sheet.png" -resize 200% "$E2E_BASE/sheet-big.png"
    tesseract "$E2E_BASE/sheet-big.png" - 2>/dev/null | tr '\n' ' '
}
sheet_shows() {
    local text expected
    text=$(sheet_text)
    for expected in "$@"; do
        grep -qiF "$expected" <<<"$text" || fail "the sheet does not show \"$expected\": $text"
    done
}
if command -v tesseract >/dev/null 2>&1; then
    export OMP_THREAD_LIMIT=1
    sheet_shows "2 blocked" "New folders" "Renames" "New name contains" "Apply 6 Changes"
    # The rest of the list: the move into ~/.ssh and the Trash section.
    xdotool mousemove --window "$sheet" 300 300 click --repeat 12 5
    wait_idle
    shot plansheet-review-end >/dev/null
    sheet_shows "outside the allowed folders" "Move to Trash" "setup.deb"
    pass "the sheet shows the sections, the two blocked items with their reasons and Apply 6 Changes"
fi
# Nothing is touched before Apply.
[ -f "$inbox/scan1.pdf" ] && [ -f "$inbox/setup.deb" ] && [ ! -e "$inbox/Photos" ] \
    || fail "the disk changed before Apply: $(ls "$inbox")"

key "$sheet" Return
wait_for '! window_named "Review Velto'"'"'s plan" >/dev/null' 30
wait_for '[ -f "$inbox/Photos/photo.jpg" ]' 30
for name in "2026-01 Invoice.pdf" "2026-02 Invoice.pdf" "Meeting notes.txt" key.txt draft.txt; do
    [ -f "$inbox/$name" ] || fail "$name is not in the Inbox after Apply: $(ls "$inbox")"
done
for name in scan1.pdf scan2.pdf notes.txt photo.jpg setup.deb; do
    [ ! -e "$inbox/$name" ] || fail "$name is still in the Inbox after Apply"
done
[ ! -e "$E2E_HOME/.ssh/key.txt" ] || fail "the blocked move into ~/.ssh was carried out"
[ ! -e "$E2E_HOME/outside.txt" ] || fail "the blocked rename was carried out"
trashed=$(env HOME="$E2E_HOME" XDG_DATA_HOME="$E2E_HOME/.local/share" trash-list 2>/dev/null)
grep -qF "$inbox/setup.deb" <<<"$trashed" || fail "trash-list does not show setup.deb: $trashed"
pass "Apply renamed three files, filed the photo in a new folder and trashed the installer (trash-list shows it)"

activity="$E2E_HOME/.local/share/Velto/activity.jsonl"
wait_for '[ -s "$activity" ]'
[ "$(wc -l <"$activity")" -eq 1 ] || fail "the activity log holds $(wc -l <"$activity") entries: $(cat "$activity")"
grep -qF '"title":"AI: Tidy the Inbox: name the scans, file the"' "$activity" || fail "the entry's title: $(cat "$activity")"
pass "the activity log holds one entry for the whole plan"

wait_idle
shot plansheet-applied >/dev/null

# The transcript says "Press Ctrl+Z to undo.": Apply left the keyboard in the file list, not in
# the assistant's input where the request was typed, so Ctrl+Z right away undoes the plan.
key "$win" ctrl+z
wait_for '[ -f "$inbox/setup.deb" ] && [ -f "$inbox/scan1.pdf" ] && [ -f "$inbox/photo.jpg" ]' 30
for name in scan1.pdf scan2.pdf notes.txt photo.jpg setup.deb key.txt draft.txt; do
    [ "$(cat "$inbox/$name")" = "$name" ] || fail "$name did not come back as it was"
done
for name in "2026-01 Invoice.pdf" "2026-02 Invoice.pdf" "Meeting notes.txt"; do
    [ ! -e "$inbox/$name" ] || fail "$name is still there after Ctrl+Z"
done
wait_for '[ ! -e "$inbox/Photos" ]' 30
wait_idle
shot plansheet-undone >/dev/null
pass "one Ctrl+Z undid the whole plan"

quit_velto "$win"
[ "$(chat_requests)" -eq 1 ] || fail "the plan made $(chat_requests) requests"
