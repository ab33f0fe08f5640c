#!/usr/bin/env bash
# Retakes docs/screenshot.png from the real velto on a private Xvfb display: a home folder with
# everyday files, the list view of ~/Documents with one file selected and the Info panel open.
# Usage: scripts/take-screenshot.sh [path/to/velto]   (default build/velto)
root=$(cd "$(dirname "$0")/.." && pwd)
velto=${1:-$root/build/velto}
[ -x "$velto" ] || { echo "no velto at $velto: build first (scripts/build.sh)"; exit 2; }
shots=$(mktemp -d)
source "$root/tests/e2e/lib.sh"
e2e_init "$velto" "$shots"
start_display

docs="$E2E_HOME/Documents"
mkdir -p "$docs"/{Contracts,Receipts,"Tax 2026"} "$E2E_HOME"/{Downloads,Music,Pictures,Projects,Desktop}
printf 'Month,Rent,Food,Travel\nJanuary,950,310,120\nFebruary,950,295,60\n' >"$docs/Budget 2027.csv"
printf '# Team meeting\n\n- Launch moves to March\n- Anna owns the release notes\n' >"$docs/Meeting notes.md"
printf 'Dear Mr Hale,\n\nthe heating in flat 4 has failed again.\n' >"$docs/Letter to landlord.txt"
printf '{"theme": "dark", "fontSize": 13}\n' >"$docs/settings-backup.json"
convert -size 640x400 gradient:'#3a7bd5-#00d2ff' "$docs/Holiday banner.png"
convert -size 400x400 plasma:fractal -seed 7 "$E2E_HOME/Pictures/Lake.jpg" 2>/dev/null || true
head -c 2400000 /dev/urandom >"$docs/Scan of passport.jpg.bak"
head -c 180000 /dev/urandom >"$docs/Recording 12.ogg"
setfattr -n user.xdg.tags -v "Red" "$docs/Letter to landlord.txt" 2>/dev/null || true
setfattr -n user.xdg.tags -v "Blue,Green" "$docs/Budget 2027.csv" 2>/dev/null || true
# Yesterday and last month, so the dates read like a real folder's.
touch -d '-1 day' "$docs/Meeting notes.md" "$docs/Contracts"
touch -d '-35 days' "$docs/Letter to landlord.txt" "$docs/Receipts" "$docs/settings-backup.json"

start_velto -VeltoFolder "$docs" -viewMode list
win=$(wait_window)
xdotool windowsize --sync "$win" 1180 720
wait_for '[ "$(window_title "$win")" = "Documents — ~/Documents" ]'
wait_settled
# Select "Budget 2027.csv": type-ahead on the list.
type_text "$win" "Budget"
wait_settled
import -display "$E2E_DISPLAY" -window "$win" "$root/docs/screenshot.png"
quit_velto "$win"
echo "docs/screenshot.png retaken"
