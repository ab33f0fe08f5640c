// What a player is handed: real sound and video files made by ffmpeg are opened, whatever
// their names; playlists, manifests and stream descriptions (which make a player open other
// files or addresses, a FIFO among them) and anything that is no regular file are refused,
// and never make the call wait.
#include "TestSupport.h"

#include "core/MediaSource.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Feeds MediaSources::open with three sets of rows: media that must open, content that must be
// refused, and paths that are no regular file. Only the first set needs ffmpeg and shares m_dir;
// the refusal tests make a temporary folder for each row, because mkfifo fails when the name is
// already taken.
class TestMediaSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void realMediaIsOpened_data();
    void realMediaIsOpened();
    void listsOfOtherThingsAreRefused_data();
    void listsOfOtherThingsAreRefused();
    void whatIsNoRegularFileNeverWaits_data();
    void whatIsNoRegularFileNeverWaits();

private:
    QTemporaryDir m_dir;
    QString m_ffmpeg;
};

// findExecutable gives an empty string when ffmpeg is not on the PATH. That is no failure here:
// only realMediaIsOpened looks at m_ffmpeg, and it skips its rows, so the refusal tests still run
// on such a machine.
void TestMediaSource::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

void TestMediaSource::realMediaIsOpened_data()
{
    QTest::addColumn<QString>("format"); // ffmpeg's muxer
    // Bytes and not QString, because some names are not valid UTF-8: 0xFF never occurs in it, and
    // the lone 0xF6 of the FLAC row is Latin-1.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("video");
    QTest::newRow("mp4") << "mp4" << QByteArray("clip.mp4") << true;
    QTest::newRow("matroska, a name that is not UTF-8") << "matroska" << QByteArray("clip\xff.mkv") << true;
    QTest::newRow("webm, an astral name") << "webm" << QByteArray("\xf0\x9f\x8e\xac \xf0\x9f\x92\x80.webm") << true;
    QTest::newRow("avi") << "avi" << QByteArray("clip.avi") << true;
    QTest::newRow("mpeg transport stream") << "mpegts" << QByteArray("clip.ts") << true;
    QTest::newRow("quicktime") << "mov" << QByteArray("clip.mov") << true;
    QTest::newRow("wave") << "wav" << QByteArray("tone.wav") << false;
    QTest::newRow("mp3") << "mp3" << QByteArray("tone.mp3") << false;
    QTest::newRow("ogg") << "ogg" << QByteArray("tone.ogg") << false;
    QTest::newRow("flac, latin-1 name") << "flac" << QByteArray("t\xf6ne.flac") << false;
    QTest::newRow("aac in adts") << "adts" << QByteArray("tone.aac") << false;
    QTest::newRow("aiff") << "aiff" << QByteArray("tone.aiff") << false;
}

void TestMediaSource::realMediaIsOpened()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, name);
    QFETCH(bool, video);
    if (m_ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    // Made under a plain name, then given its own by bytes: ffmpeg takes names as text.
    const QString made = m_dir.filePath(QStringLiteral("made-") + format);
    // -nostdin keeps ffmpeg from reading the test's own input, -y keeps it from asking before it
    // overwrites, and -v error leaves just the errors for the failure message below.
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    if (video)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=duration=1:size=64x48:rate=10");
    // ffmpeg applies options to the file named next, so the -f before -i describes the input and
    // the last -f the output. The output needs it because a name such as made-matroska has no
    // suffix to tell the container by.
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=440:duration=1") << QStringLiteral("-f") << format << made;
    QProcess ffmpeg;
    ffmpeg.start(m_ffmpeg, arguments);
    QVERIFY(ffmpeg.waitForFinished(120'000));
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
    // The folder goes through encodeName, but the row's name is appended untouched: a trip through
    // QString could change a byte such as 0xFF before rename sees it.
    const QByteArray exact = QFile::encodeName(m_dir.path()) + '/' + name;
    QCOMPARE(::rename(QFile::encodeName(made).constData(), exact.constData()), 0);

    const MediaSource source = MediaSources::open(FileNames::fromKernel(exact));
    QVERIFY2(source.isOpen(), qPrintable(source.problem));
    QVERIFY(source.problem.isEmpty());
    // The descriptor is that very file.
    struct stat opened, named;
    // fstat asks about the descriptor the source holds, stat about the name on disk. An inode
    // number identifies a file within one file system, which is enough to tell the files in m_dir
    // apart.
    QCOMPARE(::fstat(source.file->get(), &opened), 0);
    QCOMPARE(::stat(exact.constData(), &named), 0);
    QCOMPARE(opened.st_ino, named.st_ino);
}

void TestMediaSource::listsOfOtherThingsAreRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    // The reported case: an HLS playlist named .mp4 whose segment is a FIFO held the
    // window for good; an absolute segment address reaches another file or the network.
    QTest::newRow("HLS playlist named .mp4") << QByteArray("clip.mp4")
                                             << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("HLS playlist, a name that is not UTF-8")
        << QByteArray("clip\xe9.mp4") << QByteArray("#EXTM3U\n#EXTINF:10,\nhttp://127.0.0.1:9/seg.ts\n");
    // The first four bytes are a big-endian box length, 0x18 = 24, and the ftyp mark follows, so
    // the start looks like a real MP4 and a check of the first bytes alone would accept it. The
    // explicit length 4 is needed because the first byte is NUL, which would otherwise end the
    // array at once.
    QTest::newRow("HLS playlist behind an MP4 box")
        << QByteArray("boxed.mp4") << QByteArray("\x00\x00\x00\x18", 4) + "ftypmp42\n#EXTM3U\n#EXTINF:1,\nseg.ts\n";
    QTest::newRow("DASH manifest, an astral name")
        << QByteArray("\xf0\x9f\x93\x81.webm")
        << QByteArray("\x1A\x45\xDF\xA3<?xml version=\"1.0\"?><MPD profiles=\"urn:mpeg:dash:profile:isoff-live:2011\">"
                      "<BaseURL>http://127.0.0.1:9/</BaseURL></MPD>");
    QTest::newRow("concat list") << QByteArray("list.mp3") << QByteArray("ffconcat version 1.0\nfile /etc/passwd\n");
    QTest::newRow("SDP description") << QByteArray("stream.mp4")
                                     << QByteArray("v=0\no=- 0 0 IN IP4 127.0.0.1\nc=IN IP4 127.0.0.1\nm=audio 9 RTP/AVP 0\n");
    QTest::newRow("text named like a video") << QByteArray("notes.mp4") << QByteArray("just some text\n");
    QTest::newRow("empty file") << QByteArray("empty.wav") << QByteArray();
}

void TestMediaSource::listsOfOtherThingsAreRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Gives the relative seg.ts of the playlists something to point at: a reader that followed the
    // entry would block on this FIFO, so a wrong answer could hang the row and not just fail it.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("seg.ts"))).constData(), 0600) == 0);
    const QString path = FileNames::fromKernel(QByteArray(QFile::encodeName(dir.path()) + '/' + name));
    QVERIFY(writeExact(path, content));
    const MediaSource source = MediaSources::open(path);
    QVERIFY(!source.isOpen());
    QVERIFY(!source.problem.isEmpty());
    QVERIFY2(source.problem.startsWith(QStringLiteral("“") + FileNames::shown(itemName(path)) + QStringLiteral("”")),
             qPrintable(source.problem));
    // Asks the content check directly as well: the bytes alone must be enough for a refusal,
    // whatever the file is called.
    QVERIFY(!MediaSources::isSelfContained(content));
}

void TestMediaSource::whatIsNoRegularFileNeverWaits_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("a FIFO named .mp4") << "fifo";
    QTest::newRow("a link to a FIFO") << "link";
    QTest::newRow("a folder named .mkv") << "folder";
    QTest::newRow("nothing there") << "missing";
}

void TestMediaSource::whatIsNoRegularFileNeverWaits()
{
    QFETCH(QString, shape);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // The fifo shape has no branch of its own and keeps this path; missing gets a name that is
    // never created.
    QString path = fifo;
    if (shape == QLatin1String("link")) {
        path = dir.filePath(QStringLiteral("link.mp4"));
        // QFile::link takes the target first, so link.mp4 becomes a symbolic link that leads to
        // the FIFO.
        QVERIFY(QFile::link(fifo, path));
    } else if (shape == QLatin1String("folder")) {
        path = dir.filePath(QStringLiteral("folder.mkv"));
        QVERIFY(QDir().mkpath(path));
    } else if (shape == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("gone.mp4"));
    }
    // A plain open of the FIFO would wait here for a writer that never comes.
    const MediaSource source = MediaSources::open(path);
    QVERIFY(!source.isOpen());
    QCOMPARE(source.problem, QStringLiteral("“%1” couldn't be read.").arg(itemName(path)));
}

QTEST_GUILESS_MAIN(TestMediaSource)
#include "tst_mediasource.moc"
