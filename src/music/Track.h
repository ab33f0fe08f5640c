#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

// What a file's tags say of it; each field none until read, and none when the file has no
// such tag. A present but empty tag is an empty string.
struct TrackMetadata
{
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    QImage artwork; // null: none; never larger than TrackMetadata::artworkSide on a side
    // The largest side of the artwork kept; bigger pictures are scaled down while decoded.
    static constexpr int artworkSide = 512;
    // Embedded pictures above this many bytes are not decoded at all.
    static constexpr qint64 artworkByteLimit = 64 * 1024 * 1024;
};

// The track that is current in the player: a placeholder when an entry is loaded, replaced by
// the completed track when the file's tags arrive. Identified by `id`, the queue entry's id,
// so each queued occurrence of a file is its own track. Never changed once made.
struct Track
{
    QUuid id;
    QString path;
    QString title;
    QString artist;
    QString album;
    QImage artwork; // null: none

    // The file name without its extension, "Unknown Artist", "Unknown Album", no artwork.
    static Track placeholder(const QUuid &id, const QString &path);
    // The tags where present, the placeholder's texts where not.
    static Track completed(const Track &placeholder, const TrackMetadata &metadata);

    friend bool operator==(const Track &a, const Track &b) = default;
};

// The file name without its extension ("02 Song.flac" gives "02 Song"). Pure.
QString trackTitleFromPath(const QString &path);

// Reads the title, artist, album and cover picture of an audio file with TagLib (ID3v2 and
// ID3v1 in MP3, WAV and AIFF; Vorbis comments in FLAC, Ogg and Opus; MP4 atoms in M4A). A file
// that is not audio, cannot be opened or is not a regular file (never opened, so a FIFO does
// not block) gives every field none. The front cover is preferred, else the first picture.
// Blocking: reads the file's tags, so call it off the main thread. Any thread.
TrackMetadata readTrackMetadata(const QString &path);

// How long an audio file plays, in milliseconds, from its stream properties as TagLib reads
// them (headers and, for some formats, a quick estimate); none for a file that is not audio,
// cannot be opened or is not a regular file. Blocking: call it off the main thread.
std::optional<qint64> readAudioDuration(const QString &path);
