#!/usr/bin/env bash
# Web mail on a real X server, against a mail page served on this computer and the scripted
# chat server: the sidebar's "Set Up Mail" adds an account whose page opens inline in the tab
# (its title's count on the sidebar row) and in the Mail window; a file dropped on the
# account's row starts a message, whose page's file chooser receives that file (the page
# uploads it back to the server); the mail assistant sends the visible page text only.
# Usage: mail.sh path/to/velto [screenshot-folder]
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is not installed"; exit 77; }
start_display

# The mail pages. The host name holds "google", so Velto takes it for Gmail and offers its
# new-message page ("/mail/u/0/?view=cm…"); names under .localhost reach 127.0.0.1.
pages="$E2E_BASE/pages"
mkdir -p "$pages/uploads"
cat >"$pages/server.py" <<'PY'
import http.server, os, sys, urllib.parse
folder = sys.argv[1]
INBOX = b"""<html><head><title>Inbox (3) - Velto test</title></head><body style="font: 20px sans-serif">
<div role="main"><h1>Inbox</h1><p>Ada Lovelace: the quarterly numbers need your answer by Friday.</p>
<p>Grace Hopper: lunch on Tuesday?</p><p>Build bot: nightly build passed.</p></div>
<div style="display:none">HIDDEN-MARKER never shown</div></body></html>"""
COMPOSE = b"""<html><head><title>New message</title></head><body style="margin:0; font: 20px sans-serif">
<input id="f" type="file" style="display:block; width:100%; height:600px; background:#dde">
<script>
document.getElementById('f').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  await fetch('/upload?name=' + encodeURIComponent(file.name), {method: 'POST', body: await file.arrayBuffer()});
  document.title = 'Attached ' + file.name;
});
</script></body></html>"""
class Pages(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        body = COMPOSE if 'view=cm' in url.query else INBOX
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        name = os.path.basename(urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)['name'][0])
        data = self.rfile.read(int(self.headers['Content-Length']))
        with open(os.path.join(folder, 'uploads', name + '.part'), 'wb') as out:
            out.write(data)
        os.rename(os.path.join(folder, 'uploads', name + '.part'), os.path.join(folder, 'uploads', name))
        self.send_response(204)
        self.end_headers()
server = http.server.HTTPServer(('127.0.0.1', 0), Pages)
with open(os.path.join(folder, 'port.part'), 'w') as out:
    out.write(str(server.server_port))
os.rename(os.path.join(folder, 'port.part'), os.path.join(folder, 'port'))
server.serve_forever()
PY
python3 "$pages/server.py" "$pages" >"$E2E_BASE/pages.log" 2>&1 &
E2E_PIDS+=("$!")
wait_for '[ -s "$pages/port" ]'
address="http://google.localhost:$(cat "$pages/port")/mail/u/0/"

cat >"$E2E_BASE/replies.json" <<'JSON'
[{"text": "**Ada Lovelace** needs an answer on the quarterly numbers by Friday."}]
JSON
start_chat_server "$E2E_BASE/replies.json"

mkdir -p "$E2E_HOME/Outbox"
printf 'The figures for the quarter.\n' >"$E2E_HOME/Outbox/report.txt"

start_velto -VeltoFolder "$E2E_HOME/Outbox" -viewMode list
win=$(wait_window)
xdotool windowsize --sync "$win" 1100 860
wait_idle
shot mail-start >/dev/null

# "Set Up Mail", the last row of the sidebar, shows the inline empty state.
click "$win" 60 509
wait_idle
shot mail-setup >/dev/null

# "Add Account…" opens the sheet with the name field focused: a name, then the address
# (replacing Gmail's start page) and Return.
click "$win" 485 567
sheet=$(timeout 20 xdotool search --sync --onlyvisible --name '^Add Mail Account$' | head -n 1)
[ -n "$sheet" ] || fail "Add Account… showed no sheet"
wait_idle
shot mail-sheet >/dev/null
type_text "$sheet" "Local"
key "$sheet" Tab ctrl+a
type_text "$sheet" "$address"
key "$sheet" Return
wait_for 'grep -q "mailAccounts=.*google.localhost" "$E2E_CONF"'
pass "the sheet stored the account ($(grep -o 'mailAccounts=.*' "$E2E_CONF" | head -c 160))"

# The new account shows inline in the same tab, its page loaded; the sidebar row carries
# the title's count. The first web page makes Qt give the window a new X window (one that
# can draw with OpenGL), so it is looked up again.
# The same happens whenever the page moves between windows: the browser window is found by
# where it stands (the Mail window is moved aside below).
browser_window() {
    local id
    for id in $(velto_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ "$X" -lt 1000 ] && [ "$WIDTH" -ge 1000 ]; then echo "$id"; return; fi
    done
}
browser_title() { local id; id=$(browser_window); [ -n "$id" ] && window_title "$id" 2>/dev/null; }
wait_for '[ "$(browser_title)" = "Local — Mail" ]'
win=$(browser_window)
wait_idle
shot mail-inline >/dev/null
pass "Set Up Mail added the account and its page shows inline in the tab (screenshot mail-inline)"

# The Mail window (Ctrl+Shift+M) takes the account's page, without loading it again.
key "$win" ctrl+shift+m
mail_window() {
    local id
    for id in $(velto_windows); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ "$WIDTH" -ge 1150 ]; then echo "$id"; return; fi
    done
}
wait_for '[ -n "$(mail_window)" ]'
wait_idle
shot mail-window >/dev/null
pass "the Mail window shows the account's tab and page (screenshot mail-window)"
# Out of the way: there is no window manager to stack the windows.
xdotool windowmove "$(mail_window)" 1390 0
wait_for '[ -n "$(browser_window)" ]'
win=$(browser_window)

# Back leaves mail: the pane shows Outbox again.
key "$win" alt+Left
wait_for '[ "$(browser_title)" = "Outbox — ~/Outbox" ]'
win=$(browser_window)
wait_idle
shot mail-back >/dev/null
# report.txt (the list's first row) dragged onto the account's row: press, move in steps
# (Qt starts a drag after a few pixels), rest on the row a moment so the drag sees it hover
# there (a time by nature), release.
xdotool mousemove --window "$win" 300 80 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$win" $((300 - step * 24)) $((80 + step * 43))
    sleep 0.05 # UNAVOIDABLE: a hand's motion, spread over time
done
xdotool mousemove --window "$win" 60 509
sleep 0.3 # UNAVOIDABLE: the drag hovers on the row a moment
xdotool mousemove --window "$win" 62 509
sleep 0.3 # UNAVOIDABLE: the drag hovers on the row a moment
xdotool mouseup 1
shot mail-afterdrop >/dev/null
# The account shows in the pane on its new-message page, with the notice naming the file.
wait_for '[ "$(browser_title)" = "Local — Mail" ]'
win=$(browser_window)
# The web page loads in its own process, which Velto's state does not follow: wait until the
# page is drawn before clicking into it.
wait_settled
shot mail-dropped >/dev/null
pass "report.txt dropped on the account's row opened its new-message page with the file waiting (screenshot mail-dropped)"

# The page's file chooser (its whole upper part) is answered with the waiting file, no
# dialog: the page sends it back to the server.
click "$win" 450 300
wait_for '[ -f "$pages/uploads/report.txt" ]'
cmp -s "$E2E_HOME/Outbox/report.txt" "$pages/uploads/report.txt" || fail "the page received another file"
wait_idle
shot mail-attached >/dev/null
pass "the page's file chooser received report.txt (screenshot mail-attached)"

# The assistant: Inbox, then the sparkles button opens the panel beside the page.
click "$win" 603 68
# The Inbox page loads in the web engine's own process, which Velto's state does not follow.
wait_settled
click "$win" 699 68
wait_settled
shot mail-assistant >/dev/null

# Summarize sends one request: the page's visible text in the quoted block, nothing hidden,
# no markup; the answer shows in the panel.
click "$win" 479 177
wait_for '[ "$(chat_requests)" -ge 1 ]'
request=$(head -n 1 "$CHAT_LOG")
grep -q 'Ada Lovelace: the quarterly numbers need your answer by Friday.' <<<"$request" \
    || fail "the request lacks the page's visible text: $request"
grep -q 'Page text:' <<<"$request" || fail "the request is not the mail assistant's: $request"
! grep -q 'HIDDEN-MARKER' <<<"$request" || fail "the request holds text the page does not show"
! grep -qi '<div\|<html\|google.localhost' <<<"$request" || fail "the request holds markup or the page's address"
wait_idle
shot mail-answer >/dev/null
pass "Summarize sent only the visible page text to the chat server (screenshot mail-answer)"
quit_velto "$win"
