#!/usr/bin/env bash
# Web mail's stored accounts in the real velto: the first start takes over Dorvane's account
# list with its ids; a stored list that no longer reads is kept word for word in a file of
# its own before the new list is written, and the activity log says where it went.
# Usage: mailstore.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
start_display

work=6F9619FF-8B86-D011-B42D-00C04FC964FF
home=1B4E28BA-2FA1-11D2-883F-0016D3CCA427
dorvane="$E2E_HOME/.local/share/Dorvane"
mkdir -p "$dorvane"
printf '[{"name":"Work","url":"https://mail.zoho.com/zm/#mail/folder/inbox","id":"%s"},{"name":"Home","url":"https://mail.google.com/mail/u/0/#inbox","id":"%s"},{"name":"Old","url":"ftp://x.example/"}]' \
    "$work" "$home" >"$dorvane/accounts.json"

stored_accounts() { sed -n 's/^mailAccounts=//p' "$E2E_CONF"; }

# First start: Dorvane's two valid accounts, with their ids, become Velto's list.
start_velto
win=$(wait_window)
wait_for '[ -n "$(stored_accounts)" ]'
accounts=$(stored_accounts)
grep -q "$work" <<<"$accounts" || fail "the stored list lacks Dorvane's Work id: $accounts"
grep -q "$home" <<<"$accounts" || fail "the stored list lacks Dorvane's Home id: $accounts"
grep -q 'ftp:' <<<"$accounts" && fail "an ftp account was taken over: $accounts"
wait_idle
shot mailstore-first-start >/dev/null
pass "the first start took over Dorvane's accounts with their ids"
quit_velto "$win"

# A list that no longer reads: kept aside, then replaced.
broken='[{"name":"Lost","url":"https://mail.example/"}]'
grep -v '^mailAccounts=' "$E2E_CONF" >"$E2E_CONF.new"
printf 'mailAccounts="%s"\n' "$(printf '%s' "$broken" | sed 's/"/\\"/g')" >>"$E2E_CONF.new"
mv "$E2E_CONF.new" "$E2E_CONF"
start_velto
win=$(wait_window)
aside="$E2E_HOME/.local/share/Velto/mailAccounts unreadable.json"
wait_for '[ -f "$aside" ]'
[ "$(cat "$aside")" = "$broken" ] || fail "the kept list differs: $(cat "$aside")"
wait_for 'grep -q "The mail account list could not be read" "$E2E_HOME/.local/share/Velto/activity.jsonl" 2>/dev/null'
wait_for 'stored_accounts | grep -q "$work"'
wait_idle
shot mailstore-kept-aside >/dev/null
pass "an unreadable account list was kept in \"$(basename "$aside")\" and the activity log says so"
quit_velto "$win"
