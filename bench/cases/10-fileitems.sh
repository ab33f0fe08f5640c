# FileItems for a flat folder of 100,000 entries on one thread, against find reading the
# same facts (size, modification time, name) for the same folder.
dir=$(flat_folder)
report "$CASE" "$(velto_seconds fileitems_bench "$dir")" \
    "find -maxdepth 1 -printf" "$(peer_seconds find "$dir" -maxdepth 1 -printf '%s %T@ %f\n')"
