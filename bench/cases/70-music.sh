# The music player. Goals: a folder of 2,000 tracks starts playing its first within 0.3 s
# (the queue is built before any tag is read); the tags of 2,000 files read off the main
# thread in no more time than ffprobe run over them one by one; the clock's ticks paint
# nothing outside the scrubber.
music_folder() {
    local dir="$BENCH_DATA/music2000"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" -metadata title="Tone" \
            -metadata artist="Bench" -metadata album="Two Thousand" "$dir/0000 tone.mp3"
        for i in $(seq -f %04g 1 1999); do cp "$dir/0000 tone.mp3" "$dir/$i tone.mp3"; done
    fi
    printf '%s\n' "$dir"
}
if have ffmpeg && have ffprobe; then
    dir=$(music_folder)
    out=$("$BENCH_BIN/music_bench" start "$dir")
    grep -v '^seconds ' <<<"$out" >&2
    report "$CASE start 2,000" "$(awk '/^seconds /{print $2}' <<<"$out")" "goal" 0.3
    out=$("$BENCH_BIN/music_bench" tags "$dir")
    grep -v '^seconds ' <<<"$out" >&2
    ffprobe_all() { for f in "$1"/*.mp3; do ffprobe -v quiet -show_format "$f" >/dev/null; done; }
    report "$CASE tags 2,000" "$(awk '/^seconds /{print $2}' <<<"$out")" "ffprobe one by one" \
        "$(RUNS=1 peer_seconds ffprobe_all "$dir")"
fi
out=$("$BENCH_BIN/music_bench" ticks) || echo "$CASE: ticks painted outside the scrubber" >&2
grep -v '^seconds ' <<<"$out" >&2
report "$CASE 600 ticks" "$(awk '/^seconds /{print $2}' <<<"$out")" "goal (one frame each)" "$(awk 'BEGIN{print 600/60}')"
