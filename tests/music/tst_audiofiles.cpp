/*
 * Checks which files in a folder count as songs, how tracks are sorted, and at which position of a
 * list a given path is found. The folder and position tests build real files in a temporary
 * directory, because links and hidden files have to exist on disk to be told apart. The order and
 * extension tests work on bare path strings, which their data functions supply row by row.
 */
#include "browser/BrowserState.h"
#include "music/AudioFiles.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class AudioFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderExpansion();
    void missingFolderIsEmpty();
    void trackOrder_data();
    void trackOrder();
    void audioTest_data();
    void audioTest();
    void startPosition();
};

void AudioFilesTest::folderExpansion()
{
    QTemporaryDir dir;
    // sub/inner.mp3 puts a song one level down; it must not appear, as only the folder's own
    // entries are listed.
    for (const char *name : {"a.mp3", "2 b.m4a", "10 c.wav", "notes.txt", ".hidden.mp3", "Z.FLAC", "sub/inner.mp3"})
        writeFile(dir.filePath(QString::fromUtf8(name)), "test");
    // A folder named like audio, a link to a song and a link to nothing.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder.mp3"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.mp3")), dir.filePath(QStringLiteral("link.mp3"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.mp3")), dir.filePath(QStringLiteral("dangling.mp3"))));
    // Listed as hidden in the folder's .hidden file.
    writeFile(dir.filePath(QStringLiteral("secret.mp3")), "test");
    writeFile(dir.filePath(QStringLiteral(".hidden")), "secret.mp3\n");

    // Names come before numbers, and 2 before 10 by value. link.mp3 is listed beside the song it
    // points to, so links are not merged with their targets, while the folder, the dangling link
    // and both kinds of hidden file are left out.
    QCOMPARE(audioFilesInFolder(dir.path()),
             pathsIn(dir, {"a.mp3", "link.mp3", "Z.FLAC", "2 b.m4a", "10 c.wav"}));
}

void AudioFilesTest::missingFolderIsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(audioFilesInFolder(dir.filePath(QStringLiteral("nowhere"))).isEmpty());
    writeFile(dir.filePath(QStringLiteral("song.mp3")), "x");
    // A song's own path is not a folder, so it gives an empty list and not a list of that one
    // song.
    QVERIFY(audioFilesInFolder(dir.filePath(QStringLiteral("song.mp3"))).isEmpty());
    QVERIFY(audioFilesInFolder(QString()).isEmpty());
}

void AudioFilesTest::trackOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("names before numbers, numbers by value")
        << QStringList{"10 c.wav", "2 b.m4a", "a.mp3"} << QStringList{"a.mp3", "2 b.m4a", "10 c.wav"};
    QTest::newRow("a fraction and a digit of another script count as numbers")
        << QStringList{"\u00bd half.mp3", "b.mp3", "\u0663 three.mp3", "1 one.mp3"}
        << QStringList{"b.mp3", "\u00bd half.mp3", "1 one.mp3", "\u0663 three.mp3"};
    QTest::newRow("case does not decide") << QStringList{"b.mp3", "A.mp3", "c.mp3"} << QStringList{"A.mp3", "b.mp3", "c.mp3"};
    QTest::newRow("numbers inside names by value")
        << QStringList{"track 10.mp3", "track 9.mp3"} << QStringList{"track 9.mp3", "track 10.mp3"};
}

void AudioFilesTest::trackOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, ordered);
    // No files are created for these paths; the sort has only the text to go by.
    QStringList paths;
    for (const QString &name : names)
        paths.append(QStringLiteral("/m/") + name);
    sortTrackPaths(paths);
    QStringList result;
    for (const QString &path : paths)
        result.append(path.mid(3));
    // ½ and ٣ sort among the numbers; their place there is the collator's.
    if (QTest::currentDataTag() == QByteArrayLiteral("a fraction and a digit of another script count as numbers")) {
        // Only b.mp3 at the front is fixed for this row. The other three are compared as a set, so
        // none may be lost or added, but their order is left open.
        QCOMPARE(result.first(), ordered.first());
        QCOMPARE(QSet<QString>(result.begin(), result.end()), QSet<QString>(ordered.begin(), ordered.end()));
        return;
    }
    QCOMPARE(result, ordered);
}

void AudioFilesTest::audioTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("audio");
    QTest::newRow("upper-case extension") << "/m/SONG.MP3" << true;
    QTest::newRow("no extension") << "/m/song" << false;
    QTest::newRow("flac") << "/m/a.flac" << true;
    QTest::newRow("alac, which no type database knows") << "/m/a.alac" << true;
    QTest::newRow("ogg by its type") << "/m/a.ogg" << true;
    QTest::newRow("text") << "/m/notes.txt" << false;
}

void AudioFilesTest::audioTest()
{
    QFETCH(QString, path);
    QFETCH(bool, audio);
    QCOMPARE(isAudioFile(path), audio);
}

void AudioFilesTest::startPosition()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("real/a.mp3")), "x");
    writeFile(dir.filePath(QStringLiteral("real/b.mp3")), "x");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("alias"))));
    const QStringList files = pathsIn(dir, {"real/a.mp3", "real/b.mp3"});
    // The test method hides the function of the same name, so :: is needed to reach it. The "./"
    // step makes no difference: b.mp3 is found at position 1, counted from 0.
    QCOMPARE(::startPosition(files, dir.filePath(QStringLiteral("real/./b.mp3"))), std::optional<qint64>(1));
    // Through a linked folder: found once links are resolved.
    QCOMPARE(::startPosition(files, dir.filePath(QStringLiteral("alias/b.mp3"))), std::optional<qint64>(1));
    // No match is nullopt, kept apart from 0, which is a valid position.
    QCOMPARE(::startPosition(files, dir.filePath(QStringLiteral("real/c.mp3"))), std::nullopt);
}

QTEST_GUILESS_MAIN(AudioFilesTest)
#include "tst_audiofiles.moc"
