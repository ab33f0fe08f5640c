# The whole listing of a flat folder of 100,000 entries (directory read, facts over worker
# threads, hand-over to the main thread) against find and ls -l on the same folder.
# Goal: at most 0.5 of find's time.
dir=$(flat_folder)
velto=$(velto_seconds listing_bench "$dir")
report "$CASE" "$velto" "find -maxdepth 1 -printf" "$(peer_seconds find "$dir" -maxdepth 1 -printf '%s %T@ %f\n')"
report "$CASE" "$velto" "ls -l" "$(peer_seconds ls -l "$dir")"
