# The icon grid. A folder of 10,000 pictures (640 × 480 PNG, made once): the first paint,
# the time until every visible cell shows its thumbnail, the longest main-thread stall meanwhile
# and the peak memory; first paint against ls -l. The flat folder of 100,000 plain files: a
# hundred pages of scrolling, the slowest page against the 0.05 s goal. Offscreen, and on
# Xvfb where it can start.
pictures="$BENCH_DATA/pictures10k"
if [ ! -f "$pictures/.made" ]; then
    mkdir -p "$pictures"
    convert -size 640x480 plasma:fractal "$pictures/seed.png"
    for i in $(seq -w 0 9999); do cp "$pictures/seed.png" "$pictures/picture-$i.png"; done
    rm "$pictures/seed.png"
    touch "$pictures/.made"
fi
for display in $(window_displays); do
    label=$(display_label "$display")
    out=$(XDG_CACHE_HOME="$BENCH_DATA/tmp/grid-cache-$$-$display" on_display "$display" "$BENCH_BIN/grid_bench" pictures "$pictures")
    grep -v '^firstpaint \|^thumbnails \|^stall \|^peakmib \|^seconds ' <<<"$out" >&2
    value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out" | tail -n 1; }
    report "$CASE$label 10k pictures: first paint" "$(value firstpaint)" "ls -l" "$(peer_seconds ls -l "$pictures")"
    report "$CASE$label 10k pictures: visible thumbnails" "$(value thumbnails)" "goal" 1.0
    report "$CASE$label 10k pictures: longest stall" "$(value stall)" "goal" 0.050
    echo "$CASE$label 10k pictures: peak $(value peakmib) MiB" >&2

    dir=$(flat_folder)
    out=$(on_display "$display" "$BENCH_BIN/grid_bench" scroll "$dir")
    grep -v '^page \|^firstpaint \|^seconds ' <<<"$out" >&2
    report "$CASE$label 100k files: slowest page scrolled" "$(value page)" "goal" 0.050
    report "$CASE$label 100k files: first paint" "$(value firstpaint)" "ls -l" "$(peer_seconds ls -l "$dir")"
done
