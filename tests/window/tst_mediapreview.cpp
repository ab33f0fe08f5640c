// The preview's player on a computer without a sound output device (the test machines have
// none): an audio file shows its facts with Play disabled and the reason, and is never opened
// for playing; a video still plays, silently. Qt's FFmpeg backend crashes in its audio thread
// when a sound output is made without a device, so none may be made here.
#include "core/MediaSource.h"
#include "platform/SoundOutput.h"
#include "window/MediaPreview.h"

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class MediaPreviewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void audioWithoutDevice();
    void lengthComesFromTheFileWithoutDevice_data();
    void lengthComesFromTheFileWithoutDevice();
    void videoPlaysSilently();

private:
    QTemporaryDir m_dir;
};

void MediaPreviewTest::initTestCase()
{
    if (!SoundOutput::unavailableReason())
        QSKIP("this computer has a sound output device");
    QVERIFY(m_dir.isValid());
}

void MediaPreviewTest::audioWithoutDevice()
{
    const QString song = m_dir.filePath(QStringLiteral("tone.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", song});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    MediaPreview preview;
    preview.resize(400, 300);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.setItem(song, false, QImage(), MediaSources::open(song).file, QStringLiteral("MP3 audio — 8 KB"));
    QCOMPARE(preview.unavailableReason(), SoundOutput::noDeviceText());
    QVERIFY(!preview.playButton()->isEnabled());
    QCOMPARE(preview.playButton()->toolTip(), SoundOutput::noDeviceText());
    QVERIFY(!preview.player()->audioOutput());
    QVERIFY(preview.player()->source().isEmpty());
    QVERIFY(!preview.player()->sourceDevice());
    QStringList shown;
    for (const QLabel *label : preview.findChildren<QLabel *>()) {
        if (label->isVisible())
            shown.append(label->text());
    }
    QVERIFY2(shown.contains(QStringLiteral("tone.mp3")), qPrintable(shown.join('|')));
    QVERIFY(shown.contains(QStringLiteral("MP3 audio — 8 KB")));
    QVERIFY(shown.contains(SoundOutput::noDeviceText()));
    // The keyboard's toggle does nothing either.
    preview.togglePlay();
    QCOMPARE(preview.player()->playbackState(), QMediaPlayer::StoppedState);
    preview.clear();
    QVERIFY(preview.playButton()->isEnabled());
}

void MediaPreviewTest::lengthComesFromTheFileWithoutDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("wav") << "five.wav";
    QTest::newRow("mp3") << "five.mp3";
    QTest::newRow("flac") << "five.flac";
}

// No device, so the player loads nothing: the length is read from the file's properties.
void MediaPreviewTest::lengthComesFromTheFileWithoutDevice()
{
    QFETCH(QString, name);
    const QString song = m_dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=5", song});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    MediaPreview preview;
    preview.setItem(song, false, QImage(), MediaSources::open(song).file, QString());
    QVERIFY(!preview.unavailableReason().isEmpty());
    QTRY_COMPARE(preview.timeText(), QStringLiteral("0:00 / 0:05"));
    // Another item's length never lands on this one.
    preview.clear();
    QCOMPARE(preview.timeText(), QStringLiteral("0:00 / 0:00"));
}

void MediaPreviewTest::videoPlaysSilently()
{
    const QString clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10",
                                            "-f", "lavfi", "-i", "sine=duration=1", "-shortest", "-c:v", "libx264",
                                            "-pix_fmt", "yuv420p", "-c:a", "aac", clip});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    MediaPreview preview;
    const MediaSource source = MediaSources::open(clip);
    QVERIFY2(source.isOpen(), qPrintable(source.problem));
    preview.setItem(clip, true, QImage(), source.file);
    QVERIFY(preview.player()->sourceDevice());
    QVERIFY(preview.unavailableReason().isEmpty());
    QVERIFY(preview.playButton()->isEnabled());
    QVERIFY(!preview.player()->audioOutput());
    preview.togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(preview.player()->mediaStatus(), QMediaPlayer::EndOfMedia, 20000);
}

QTEST_MAIN(MediaPreviewTest)
#include "tst_mediapreview.moc"
