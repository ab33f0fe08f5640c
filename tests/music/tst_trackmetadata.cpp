/*
 * Tests how tags and cover art are read from audio files and how they fill in a track. A one-time
 * setup makes small sample files with ffmpeg in a temporary folder, and the tag test depends on
 * them being there. That test reads one sample per table row and compares the result, with an
 * absent tag and an empty one counting as different values. The artwork bound is tested on a song
 * made on the spot, and the track and title tests work on values and paths alone.
 */
#include "music/Track.h"

#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Runs ffmpeg with `arguments`; whether it made its output.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + arguments);
    // Also false when ffmpeg cannot be started, so a machine without it fails the setup with a
    // warning. One run may take up to two minutes.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg" << arguments.join(' ') << process.readAllStandardError();
        return false;
    }
    return true;
}

// Input 0 of the commands below: one second of a generated tone. It comes first, so a picture
// added with another -i is input 1.
const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};

} // namespace

class TrackMetadataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tags_data();
    void tags();
    void hugePictureIsBounded();
    void completedTrack();
    void placeholderTitle_data();
    void placeholderTitle();

private:
    QTemporaryDir m_dir;
};

void TrackMetadataTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto at = [this](const char *name) { return m_dir.filePath(QString::fromUtf8(name)); };
    // Wider than high, so swapped sides would show in the size compared later.
    QImage cover(64, 48, QImage::Format_RGB32);
    cover.fill(Qt::red);
    QVERIFY(cover.save(at("cover.png")));
    QVERIFY(ffmpeg(tone + QStringList{"-metadata", "title=Tone", "-metadata", "artist=Gen", "-metadata", "album=Lab",
                                      "-id3v2_version", "3", at("id3.mp3")}));
    QVERIFY(ffmpeg(tone + QStringList{"-metadata", "title=Flac Tone", "-metadata", "artist=Gen", "-metadata", "album=Lab",
                                      at("tags.flac")}));
    QVERIFY(ffmpeg(tone + QStringList{"-c:a", "libvorbis", "-metadata", "title=Ogg Tone", "-metadata", "artist=Gen",
                                      at("tags.ogg")}));
    // The attached_pic disposition marks the picture as a cover; without it the PNG would be an
    // ordinary video stream.
    QVERIFY(ffmpeg(tone + QStringList{"-i", at("cover.png"), "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "png",
                                      "-disposition:v", "attached_pic", "-metadata", "title=M4A Tone", "-metadata",
                                      "album=Covers", at("art.m4a")}));
    // The PNG goes in as it is, and the stream's comment is how ffmpeg sets the picture type of an
    // ID3 cover.
    QVERIFY(ffmpeg(tone + QStringList{"-i", at("cover.png"), "-map", "0", "-map", "1", "-c:v", "copy", "-id3v2_version", "3",
                                      "-metadata:s:v", "comment=Cover (front)", "-metadata", "title=Covered", at("art.mp3")}));
    // Dropping the metadata is not enough for a file without tags: bitexact also keeps ffmpeg from
    // writing its own encoder tag.
    QVERIFY(ffmpeg(tone + QStringList{"-map_metadata", "-1", "-fflags", "+bitexact", at("plain.wav")}));
    writeFile(at("fake.mp3"), "this is a text file named like a song\n");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // reader that opened it would hang the test.
    QVERIFY(::mkfifo(at("pipe.mp3").toLocal8Bit().constData(), 0600) == 0);
}

void TrackMetadataTest::tags_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<OptionalText>("title");
    QTest::addColumn<OptionalText>("artist");
    QTest::addColumn<OptionalText>("album");
    QTest::addColumn<QSize>("artwork");
    const OptionalText none;
    QTest::newRow("MP3 with ID3") << "id3.mp3" << OptionalText("Tone") << OptionalText("Gen") << OptionalText("Lab") << QSize();
    QTest::newRow("FLAC") << "tags.flac" << OptionalText("Flac Tone") << OptionalText("Gen") << OptionalText("Lab") << QSize();
    QTest::newRow("Ogg Vorbis") << "tags.ogg" << OptionalText("Ogg Tone") << OptionalText("Gen") << none << QSize();
    QTest::newRow("M4A with artwork") << "art.m4a" << OptionalText("M4A Tone") << none << OptionalText("Covers") << QSize(64, 48);
    QTest::newRow("MP3 with a front cover") << "art.mp3" << OptionalText("Covered") << none << none << QSize(64, 48);
    QTest::newRow("no tags") << "plain.wav" << none << none << none << QSize();
    QTest::newRow("named .mp3, not audio") << "fake.mp3" << none << none << none << QSize();
    QTest::newRow("a FIFO named .mp3 is never opened") << "pipe.mp3" << none << none << none << QSize();
    QTest::newRow("missing") << "missing.mp3" << none << none << none << QSize();
}

void TrackMetadataTest::tags()
{
    QFETCH(QString, file);
    QFETCH(OptionalText, title);
    QFETCH(OptionalText, artist);
    QFETCH(OptionalText, album);
    QFETCH(QSize, artwork);
    const TrackMetadata metadata = readTrackMetadata(m_dir.filePath(file));
    QCOMPARE(metadata.title, title);
    QCOMPARE(metadata.artist, artist);
    QCOMPARE(metadata.album, album);
    // A null QImage reports 0 x 0 while QSize() is -1 x -1, so no artwork is mapped to the table's
    // value before comparing.
    QCOMPARE(metadata.artwork.isNull() ? QSize() : metadata.artwork.size(), artwork);
}

void TrackMetadataTest::hugePictureIsBounded()
{
    // A cover of about 50 MB (noise does not compress): decoded no larger than the bound.
    QImage noise(3600, 3600, QImage::Format_ARGB32);
    // A fixed seed gives the same picture on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    const QString picture = m_dir.filePath(QStringLiteral("huge.png"));
    QVERIFY(noise.save(picture, "PNG", 100));
    // Guards the test itself: 3600 x 3600 pixels of 4 bytes are 51,840,000 bytes, and a picture
    // that had compressed well would no longer try the bound.
    QVERIFY(QFileInfo(picture).size() > 40'000'000);
    const QString song = m_dir.filePath(QStringLiteral("huge.mp3"));
    QVERIFY(ffmpeg(tone + QStringList{"-i", picture, "-map", "0", "-map", "1", "-c:v", "copy", "-id3v2_version", "3",
                                      "-metadata", "title=Huge", song}));
    const TrackMetadata metadata = readTrackMetadata(song);
    QCOMPARE(metadata.title, OptionalText("Huge"));
    QVERIFY(!metadata.artwork.isNull());
    QCOMPARE(metadata.artwork.size(), QSize(TrackMetadata::artworkSide, TrackMetadata::artworkSide));
}

void TrackMetadataTest::completedTrack()
{
    const QUuid id = QUuid::createUuid();
    const Track placeholder = Track::placeholder(id, QStringLiteral("/m/02 Song.flac"));
    QCOMPARE(placeholder.title, QStringLiteral("02 Song"));
    QCOMPARE(placeholder.artist, QStringLiteral("Unknown Artist"));
    QCOMPARE(placeholder.album, QStringLiteral("Unknown Album"));

    TrackMetadata metadata;
    metadata.artist = QString(); // present but empty: shown as it is
    metadata.album = QStringLiteral("Lab");
    // One field for each case: the title is absent and stays the placeholder's, the artist is
    // present but empty and replaces it, the album is present with text.
    const Track track = Track::completed(placeholder, metadata);
    QCOMPARE(track.id, id);
    QCOMPARE(track.title, QStringLiteral("02 Song"));
    QCOMPARE(track.artist, QString());
    QCOMPARE(track.album, QStringLiteral("Lab"));
    QVERIFY(track.artwork.isNull());
}

void TrackMetadataTest::placeholderTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("extension dropped") << "/m/a.mp3" << "a";
    QTest::newRow("only the last extension") << "/m/a.b.flac" << "a.b";
    QTest::newRow("no extension") << "/m/song" << "song";
    // Cutting at this dot would leave an empty title, so a leading dot does not start an
    // extension.
    QTest::newRow("a dot name keeps its text") << "/m/.mp3" << ".mp3";
}

void TrackMetadataTest::placeholderTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(trackTitleFromPath(path), title);
}

QTEST_GUILESS_MAIN(TrackMetadataTest)
#include "tst_trackmetadata.moc"
