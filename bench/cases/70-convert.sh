# Convert To through Velto's own action (bench/velto_cli convert: staging name, ffmpeg with
# its argument list, the free final name, the undo group) against the same ffmpeg command
# typed by hand, both as whole processes, interleaved: a 100 MB WAV to MP3 and a 1080p 30 s
# video to WebM. Goal: Velto within 1.05 of ffmpeg (the wrapper costs nothing).
# BENCH_VIDEO_RUNS (default 3) bounds the video runs: one VP9 encode takes tens of seconds.
# shellcheck shell=bash
if have ffmpeg; then
    media=$BENCH_DATA/convert
    mkdir -p "$media"
    if [ ! -f "$media/tone.wav" ]; then
        # 546 s of 48 kHz stereo 16-bit sound: 105 MB.
        ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=546:sample_rate=48000" \
            -ac 2 -c:a pcm_s16le "$media/tone.wav"
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=30" \
            -f lavfi -i "sine=frequency=330:duration=30" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
            -c:a aac -shortest "$media/clip.mp4"
    fi
    cat "$media/tone.wav" "$media/clip.mp4" >/dev/null
    inputs=(-nostdin -hide_banner -loglevel error -y -protocol_whitelist file)
    # Each side removes its output after itself, so every run writes a fresh file.
    velto_mp3=(bash -c '"$0" convert mp3 "$1" && rm -f "${1%.wav}.mp3"' "$BENCH_BIN/velto_cli" "$media/tone.wav")
    ffmpeg_mp3=(bash -c 'ffmpeg "${@:2}" -i "file:$0" -c:a libmp3lame -q:a 2 "file:${0%.wav}-hand.mp3" && rm -f "${0%.wav}-hand.mp3"'
        "$media/tone.wav" "${inputs[@]}")
    interleave velto_mp3 ffmpeg_mp3
    report_process "$CASE WAV 105 MB to MP3 (load $(load_average))" velto_mp3 - "ffmpeg by hand" ffmpeg_mp3

    velto_webm=(bash -c '"$0" convert webm "$1" && rm -f "${1%.mp4}.webm"' "$BENCH_BIN/velto_cli" "$media/clip.mp4")
    ffmpeg_webm=(bash -c 'ffmpeg "${@:2}" -i "file:$0" -sn -c:v libvpx-vp9 -crf 32 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -c:a libopus -b:a 128k "file:${0%.mp4}-hand.webm" && rm -f "${0%.mp4}-hand.webm"'
        "$media/clip.mp4" "${inputs[@]}")
    saved_runs=$RUNS
    RUNS=$((RUNS < ${BENCH_VIDEO_RUNS:-3} ? RUNS : ${BENCH_VIDEO_RUNS:-3}))
    interleave velto_webm ffmpeg_webm
    RUNS=$saved_runs
    report_process "$CASE 1080p 30 s MP4 to WebM (load $(load_average))" velto_webm - "ffmpeg by hand" ffmpeg_webm
fi
