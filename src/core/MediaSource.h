#pragma once

#include "platform/Descriptor.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

// A sound or video file opened for a player that must never wait on it nor be led away
// from it. The player (FFmpeg inside QtMultimedia, an ffmpeg child for thumbnails) chooses
// a format from the first bytes, and some formats are lists of other things to open: an HLS
// playlist named .mp4 makes it open its segments, and a segment that is a FIFO holds it for
// good; a manifest or stream description makes it reach the network. So a file is taken
// only when it is a regular file (opened without blocking, by its exact bytes, links
// followed) whose first bytes are a container that holds its own streams, and nothing in
// those bytes asks for another file or address. The player then reads from the descriptor
// opened here, never from the path.
struct MediaSource
{
    std::shared_ptr<Descriptor> file; // open for reading at a regular file; null when refused
    QString problem;                  // why not, one sentence; empty when opened

    bool isOpen() const { return file && file->isOpen(); }
};

namespace MediaSources {

// What a player reads at most to choose a format; the bytes looked at here.
inline constexpr qsizetype probeBytes = 1 << 20;

// Opens `path` as above. Blocks on the disk: call on a worker.
MediaSource open(const QString &path);

// Whether `head` (the first bytes of a file, up to probeBytes) is a container that holds its
// own streams and names nothing else to open: MP4 and QuickTime, Matroska and WebM, AVI,
// WAVE, Ogg, FLAC, MP3, AAC, MPEG transport and program streams, FLV, ASF, AIFF, CAF, AMR,
// AC-3, DTS, Monkey's Audio, WavPack and Sun audio. HLS playlists, DASH manifests, concat
// lists and SDP descriptions are not, nor anything else. Pure; any thread.
bool isSelfContained(QByteArrayView head);

} // namespace MediaSources
