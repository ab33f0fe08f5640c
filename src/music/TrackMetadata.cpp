/*
 * Reads a track's tags, embedded cover and length through TagLib. A track starts as
 * Track::placeholder, built from its path alone; readTrackMetadata then opens the file, and
 * Track::completed lays what it found over the placeholder. readAudioDuration is a separate,
 * costlier read, so listing tags doesn't wait for it. Both readers accept only regular files and
 * report failure as unset values, not as errors.
 */
#include "music/Track.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <sys/stat.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

// The true asks TagLib for UTF-8, which fromStdString expects; Latin-1 bytes would garble accented
// names.
QString fromTagLib(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// The values of a tag key joined for display; none when the key is absent.
std::optional<QString> property(const TagLib::PropertyMap &map, const char *key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    QStringList values;
    // A key may hold several values: artists "A" and "B" become "A, B".
    for (const TagLib::String &value : found->second)
        values.append(fromTagLib(value));
    return values.join(QStringLiteral(", "));
}

// A picture's bytes, decoded no larger than the artwork bound; null when not a picture.
QImage decodeArtwork(const TagLib::ByteVector &data)
{
    if (data.isEmpty() || qint64(data.size()) > TrackMetadata::artworkByteLimit)
        return {};
    // fromRawData borrows the memory of data instead of copying it, so data must outlive the
    // buffer and the reader, as it does within this call.
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const int side = TrackMetadata::artworkSide;
    // Only shrinks, keeping the proportions: with a side of 500, a 2000x1000 picture would decode
    // at 500x250, and a 300x200 one stays as it is.
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader that cannot scale while decoding leaves it to us.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A front cover wins wherever it stands in the list; otherwise the first picture with bytes is
// used. A null tag gives an empty result, so callers need no check of their own.
TagLib::ByteVector id3Picture(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return {};
    const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
    TagLib::ByteVector first;
    for (TagLib::ID3v2::Frame *frame : frames) {
        auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (!picture)
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture->picture();
        if (first.isEmpty())
            first = picture->picture();
    }
    return first;
}

// Makes the same choice as id3Picture. It serves both FLAC picture blocks and Xiph comments, which
// hold the same picture type.
TagLib::ByteVector flacPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    TagLib::ByteVector first;
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
        if (first.isEmpty())
            first = picture->data();
    }
    return first;
}

TagLib::ByteVector embeddedPicture(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return id3Picture(mpeg->ID3v2Tag());
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // A FLAC file can carry pictures in three places; each later one is tried only when those
        // before it gave nothing.
        TagLib::ByteVector data = flacPicture(flac->pictureList());
        if (data.isEmpty() && flac->hasXiphComment())
            data = flacPicture(flac->xiphComment()->pictureList());
        if (data.isEmpty())
            data = id3Picture(flac->ID3v2Tag());
        return data;
    }
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        TagLib::MP4::Tag *tag = mp4->tag();
        if (!tag || !tag->contains("covr"))
            return {};
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        return covers.isEmpty() ? TagLib::ByteVector() : covers.front().data();
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return id3Picture(wav->ID3v2Tag());
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return id3Picture(aiff->tag());
    // Ogg formats are recognised by their tag type, so one branch covers Vorbis, Opus and Ogg
    // FLAC.
    if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag()))
        return flacPicture(xiph->pictureList());
    return {};
}

} // namespace

QString trackTitleFromPath(const QString &path)
{
    const QString name = itemName(path);
    // Only the last dot counts: "a.b.flac" gives "a.b", and a name without a dot is kept whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that is all extension (".mp3") keeps its text.
    return dot > 0 ? name.left(dot) : name;
}

Track Track::placeholder(const QUuid &id, const QString &path)
{
    return Track{id, path, trackTitleFromPath(path), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album"), {}};
}

// The id and path carry over from the placeholder. A missing title falls back to the one made from
// the file name, while artwork is replaced even when it is null.
Track Track::completed(const Track &placeholder, const TrackMetadata &metadata)
{
    Track track = placeholder;
    track.title = metadata.title.value_or(placeholder.title);
    track.artist = metadata.artist.value_or(QStringLiteral("Unknown Artist"));
    track.album = metadata.album.value_or(QStringLiteral("Unknown Album"));
    track.artwork = metadata.artwork;
    return track;
}

TrackMetadata readTrackMetadata(const QString &path)
{
    TrackMetadata metadata;
    const QByteArray kernelPath = FileNames::toKernel(path);
    struct stat st;
    // stat follows links, so a link to a regular file passes. Turning away pipes matters because
    // opening one could block.
    if (::stat(kernelPath.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return metadata;
    // Tags only: the audio properties would make TagLib scan the stream.
    TagLib::FileRef ref(kernelPath.constData(), false);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid())
        return metadata;
    const TagLib::PropertyMap properties = ref.file()->properties();
    metadata.title = property(properties, "TITLE");
    metadata.artist = property(properties, "ARTIST");
    metadata.album = property(properties, "ALBUM");
    metadata.artwork = decodeArtwork(embeddedPicture(ref.file()));
    return metadata;
}

std::optional<qint64> readAudioDuration(const QString &path)
{
    const QByteArray kernelPath = FileNames::toKernel(path);
    struct stat st;
    if (::stat(kernelPath.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The length comes from the audio properties, so they are read here, in the mode that favours
    // speed over accuracy.
    TagLib::FileRef ref(kernelPath.constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties())
        return std::nullopt;
    const int ms = ref.audioProperties()->lengthInMilliseconds();
    // A length of zero or less counts as unknown, so a returned duration is positive.
    if (ms <= 0)
        return std::nullopt;
    return qint64(ms);
}
