/*
 * Checks how PreviewContent turns a path into PreviewData, against one temporary folder that
 * initTestCase fills before the other tests run. describe is asked for the kind and the basic
 * facts, load for the content within the limits of a request, and start for a future that can give
 * more than one result. Several tests use FIFOs or misleading names, where a wrong open could hang
 * the run and not just fail it. Files that a test adds get names of their own, since the folder is
 * shared until the end.
 */
#include "core/PreviewContent.h"

#include "../ai/ReadingFixtures.h"
#include "TestSupport.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ReadingFixtures;

// What the preview panel reads of a file, off the main thread: the kind decided by facts and
// contents, upright pictures, PDF pages, the head of text, the counts of a folder.
class TestPreviewContent : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString at(const QString &name) const { return m_dir.filePath(name); }
    // A white 100×100 SVG with a picture linked over its top left quarter.
    static QByteArray svgLinking(const QString &link)
    {
        // The link goes into the attribute as it is, without escaping, so it must not hold a
        // double quote or an ampersand. The paths and base64 data used below have neither.
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" "
               "height=\"100\"><rect width=\"100\" height=\"100\" fill=\"white\"/><image x=\"0\" y=\"0\" width=\"50\" "
               "height=\"50\" preserveAspectRatio=\"none\" xlink:href=\""
               + link.toUtf8() + "\"/></svg>";
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(writeImage(at(QStringLiteral("wide.png")), picture));
        // Orientation 6 leaves the stored pixels at 40×20 and asks the viewer to turn them, which
        // picturesAreUprightAndBounded relies on.
        QVERIFY(write(at(QStringLiteral("sideways.jpg")), jpegWithOrientation(picture, 6)));
        QVERIFY(writeTextPdf(at(QStringLiteral("three.pdf")), {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        QVERIFY(write(at(QStringLiteral("notes.txt")), "first line\nsecond line\n"));
        QVERIFY(write(at(QStringLiteral("readme.md")), "# Title\n\n- point\n"));
        QVERIFY(write(at(QStringLiteral("data.json")), "{\"a\": 1}\n"));
        // The length 9 counts the NUL (4 + 1 + 4). Without it the array would end at "text", and
        // the file would pass as plain text.
        QVERIFY(write(at(QStringLiteral("binary.txt")), QByteArray("text\0more", 9)));
        QVERIFY(write(at(QStringLiteral("tone.wav")), QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16)));
        // The literal is split after \x18 because a hex escape takes every hex digit that follows:
        // joined up, the f of ftyp would become part of the number. The twelve bytes are a box
        // header and its brand, enough for the kind but nothing that plays.
        QVERIFY(write(at(QStringLiteral("clip.mp4")), QByteArray("\x00\x00\x00\x18" "ftypmp42", 12)));
        QVERIFY(write(at(QStringLiteral("archive.bin")), QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)));
        QVERIFY(QDir().mkpath(at(QStringLiteral("folder/inner"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("Tool.app/Contents"))));
        QVERIFY(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe.txt"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(at(QStringLiteral("notes.txt")), at(QStringLiteral("link-to-notes.txt"))));
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PreviewKind>("kind");
        QTest::newRow("png") << "wide.png" << PreviewKind::image;
        QTest::newRow("jpeg") << "sideways.jpg" << PreviewKind::image;
        QTest::newRow("pdf") << "three.pdf" << PreviewKind::pdf;
        QTest::newRow("plain text") << "notes.txt" << PreviewKind::text;
        QTest::newRow("json is text") << "data.json" << PreviewKind::text;
        QTest::newRow("markdown") << "readme.md" << PreviewKind::markdown;
        QTest::newRow("audio") << "tone.wav" << PreviewKind::audio;
        QTest::newRow("video") << "clip.mp4" << PreviewKind::video;
        QTest::newRow("unknown bytes") << "archive.bin" << PreviewKind::other;
        QTest::newRow("folder") << "folder" << PreviewKind::folder;
        // Tool.app is a folder on disk, made with a Contents folder inside, yet it must not be
        // reported as PreviewKind::folder.
        QTest::newRow("package is a file") << "Tool.app" << PreviewKind::other;
        QTest::newRow("fifo named like text is never opened") << "pipe.txt" << PreviewKind::other;
        QTest::newRow("link shows its target") << "link-to-notes.txt" << PreviewKind::text;
    }

    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(PreviewKind, kind);
        const PreviewData data = PreviewContent::describe(at(name));
        QCOMPARE(data.kind, kind);
        // The path stays the one that was asked for: the link row gets the kind of notes.txt but
        // keeps its own name.
        QCOMPARE(data.path, at(name));
        QVERIFY(data.problem.isEmpty());
        QVERIFY(!data.typeName.isEmpty());
        // A size is expected just for regular files, links to them included. The kind alone cannot
        // decide this: archive.bin, Tool.app and the FIFO are all "other", but only archive.bin
        // has a size.
        QCOMPARE(data.size.has_value(), kind != PreviewKind::folder && name != QLatin1String("Tool.app")
                                            && name != QLatin1String("pipe.txt"));
    }

    void missingItemSaysWhy()
    {
        const PreviewData data = PreviewContent::load({at(QStringLiteral("gone.png"))}, CancellationFlag());
        QCOMPARE(data.kind, PreviewKind::other);
        QCOMPARE(data.problem, QStringLiteral("“gone.png” couldn't be read."));
    }

    void picturesAreUprightAndBounded()
    {
        CancellationFlag flag;
        const PreviewData wide = PreviewContent::load({at(QStringLiteral("wide.png")), 1600}, flag);
        QCOMPARE(wide.image.size(), QSize(40, 20)); // never enlarged
        // Stored 40×20 with "turn 90° clockwise": shown 20×40.
        const PreviewData sideways = PreviewContent::load({at(QStringLiteral("sideways.jpg")), 1600}, flag);
        QCOMPARE(sideways.image.size(), QSize(20, 40));
        // The limit holds for the longer side and the shape is kept: 40×20 with a limit of 10 is
        // scaled by a quarter to 10×5.
        const PreviewData small = PreviewContent::load({at(QStringLiteral("wide.png")), 10}, flag);
        QCOMPARE(small.image.size(), QSize(10, 5));
    }

    // A name that is not UTF-8 previews its own contents, never those of the item whose name
    // is its lossy reading.
    void namesThatAreNotUtf8ShowTheirOwnFile()
    {
        const QByteArray base = m_dir.path().toUtf8();
        // Made by bytes: Qt's own file names would lose the byte that is not UTF-8.
        const auto make = [](const QByteArray &path, const QByteArray &content) {
            // O_EXCL makes the call fail if the name already exists, so two names that fell
            // together would be noticed here and not overwrite each other.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
            // The descriptor is closed even after a short or failed write, because written is
            // looked at last; with written in front, && would skip the close and leak it.
            return fd >= 0 && ::close(fd) == 0 && written;
        };
        const auto png = [](QSize size, Qt::GlobalColor color) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(color);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        QVERIFY(make(base + "/pic\xff.png", png(QSize(30, 10), Qt::red)));
        // EF BF BD is the UTF-8 form of U+FFFD, the character a lossy decoder puts in place of
        // 0xFF. Code that reads the name that way would open this 8×8 decoy, and the size check
        // for 30×10 below would fail.
        QVERIFY(make(base + "/pic\xef\xbf\xbd.png", png(QSize(8, 8), Qt::blue)));
        QVERIFY(make(base + "/note\xff.txt", "mine\n"));
        QVERIFY(make(base + "/note\xef\xbf\xbd.txt", "decoy\n"));

        const PreviewData picture = PreviewContent::load({FileNames::fromKernel(QByteArray(base + "/pic\xff.png")), 1600}, CancellationFlag());
        QVERIFY2(picture.problem.isEmpty(), qPrintable(picture.problem));
        QCOMPARE(picture.image.size(), QSize(30, 10));
        const PreviewData text = PreviewContent::load({FileNames::fromKernel(QByteArray(base + "/note\xff.txt"))}, CancellationFlag());
        QCOMPARE(text.kind, PreviewKind::text);
        QCOMPARE(text.text, QStringLiteral("mine\n"));
    }

    // An SVG may link to other files. A FIFO there would hold the reading thread for good; a
    // regular picture beside it is drawn; nothing else is opened.
    void svgLinksNeverHoldTheReader_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QRgb>("centre");
        QTest::newRow("a FIFO by its full path") << at(QStringLiteral("svg-pipe.png")) << qRgb(255, 255, 255);
        QTest::newRow("a FIFO beside it") << QStringLiteral("svg-pipe.png") << qRgb(255, 255, 255);
        QTest::newRow("a picture beside it") << QStringLiteral("wide.png") << qRgb(255, 0, 0);
        QTest::newRow("a folder") << at(QStringLiteral("folder")) << qRgb(255, 255, 255);
        // Nests one SVG in another: the outer one links to data that can be drawn without opening
        // a file, and only the inner one names the FIFO. The rule for links must therefore hold at
        // every depth; the inner white square still covers the quarter.
        QTest::newRow("an SVG held as data that links to the FIFO")
            << QStringLiteral("data:image/svg+xml;base64,")
                   + QString::fromLatin1(svgLinking(at(QStringLiteral("svg-pipe.png"))).toBase64())
            << qRgb(255, 255, 255);
    }

    void svgLinksNeverHoldTheReader()
    {
        QFETCH(QString, link);
        QFETCH(QRgb, centre);
        const QString pipe = at(QStringLiteral("svg-pipe.png"));
        // The rows share m_dir, so the FIFO is left over from the first row on, and a second
        // mkfifo would fail.
        if (!QFileInfo::exists(pipe))
            QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString file = at(QStringLiteral("linking.svg"));
        // Each row writes the same file name with another link, so the one from the row before is
        // cleared first.
        QFile::remove(file);
        QVERIFY(write(file, svgLinking(link)));
        const PreviewData data = PreviewContent::load({file, 200}, CancellationFlag());
        QCOMPARE(data.kind, PreviewKind::image);
        QVERIFY2(data.problem.isEmpty(), qPrintable(data.problem));
        QCOMPARE(data.image.size(), QSize(100, 100));
        // The linked picture covers x and y from 0 to 50, so (25, 25) is its middle: red if
        // wide.png was drawn, white if the link was left out. The mask drops the alpha byte, which
        // may differ between image formats.
        QCOMPARE(data.image.pixel(25, 25) & 0xffffff, centre & 0xffffff);
    }

    void pdfPages_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("drawn");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 2 << 2;
        // Page numbers start at 0 and are brought into range, not refused: with three pages, 9
        // becomes 2 and -1 becomes 0, and data.page tells which page was really drawn.
        QTest::newRow("past the end") << 9 << 2;
        QTest::newRow("before the start") << -1 << 0;
    }

    void pdfPages()
    {
        QFETCH(int, asked);
        QFETCH(int, drawn);
        const PreviewData data = PreviewContent::load({at(QStringLiteral("three.pdf")), 400, asked}, CancellationFlag());
        QVERIFY2(data.problem.isEmpty(), qPrintable(data.problem));
        QCOMPARE(data.pageCount, 3);
        QCOMPARE(data.page, drawn);
        // The limit is reached exactly, unlike for wide.png: a PDF page has no pixels of its own,
        // so it is drawn to fit the request.
        QCOMPARE(std::max(data.image.width(), data.image.height()), 400);
        // A5 is taller than wide, drawn on white.
        QVERIFY(data.image.height() > data.image.width());
        QCOMPARE(data.image.pixelColor(2, 2), QColor(Qt::white));
    }

    void textHead_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("small") << qint64(100) << false;
        // The two rows around the limit pin down the comparison: a file of exactly textLimit bytes
        // is complete, and one byte more marks it as cut.
        QTest::newRow("exactly the limit") << PreviewContent::textLimit << false;
        QTest::newRow("one byte more") << PreviewContent::textLimit + 1 << true;
        QTest::newRow("much more") << 3 * PreviewContent::textLimit << true;
    }

    void textHead()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, truncated);
        const QString path = at(QStringLiteral("long-%1.txt").arg(bytes));
        QVERIFY(write(path, QByteArray(bytes, 'a')));
        const PreviewData data = PreviewContent::load({path}, CancellationFlag());
        QCOMPARE(data.kind, PreviewKind::text);
        // The letter a is one byte in UTF-8, so the count of characters in the text equals the
        // count of bytes read.
        QCOMPARE(data.text.size(), std::min(bytes, PreviewContent::textLimit));
        QCOMPARE(data.textTruncated, truncated);
    }

    void textIsUtf8AndBinaryIsNotText()
    {
        const QString path = at(QStringLiteral("grüße.txt"));
        QVERIFY(write(path, QStringLiteral("Grüße, “quoted”\n").toUtf8()));
        QCOMPARE(PreviewContent::load({path}, CancellationFlag()).text, QStringLiteral("Grüße, “quoted”\n"));
        // A NUL among the first bytes: shown as a file, not as text.
        const PreviewData binary = PreviewContent::load({at(QStringLiteral("binary.txt"))}, CancellationFlag());
        QCOMPARE(binary.kind, PreviewKind::other);
        QVERIFY(binary.text.isEmpty());
        // A FIFO is never read (the call would hang).
        QVERIFY(!PreviewContent::readHead(at(QStringLiteral("pipe.txt")), 10));
    }

    // A folder's load gives its description at once, then its counts.
    void folderIsDescribedThenCounted()
    {
        const QString folder = at(QStringLiteral("counted"));
        writeFile(folder + QStringLiteral("/a.txt"), QByteArray(5000, 'a'));
        writeFile(folder + QStringLiteral("/sub/b.txt"), "b");
        // start returns a future, and waitForFinished holds the test until both results are in.
        // The first must come without counts, so that a panel can show the folder before a long
        // count ends.
        QFuture<PreviewData> future = PreviewContent::start({folder});
        future.waitForFinished();
        QCOMPARE(future.resultCount(), 2);
        QCOMPARE(future.resultAt(0).kind, PreviewKind::folder);
        QVERIFY(!future.resultAt(0).folder);
        const std::optional<FolderStats> stats = future.resultAt(1).folder;
        QVERIFY(stats);
        QCOMPARE(stats->files, 2);
        QCOMPARE(stats->folders, 1);
        QVERIFY(!stats->truncated);
        // The summary adds files and folders, 2 + 1 = 3; the folder "counted" itself is not among
        // them. The size after the comma is left open here.
        QVERIFY(PreviewContent::folderSummary(*stats).startsWith(QStringLiteral("3 items, ")));

        // A file's load gives one result.
        QFuture<PreviewData> file = PreviewContent::start({at(QStringLiteral("notes.txt"))});
        file.waitForFinished();
        QCOMPARE(file.resultCount(), 1);
    }

    void cancelledCountStopsShort()
    {
        CancellationFlag flag;
        // Cancelled before the load starts, so the outcome does not depend on timing. The folder
        // must still come back with counts, marked as truncated, so that a partial count is not
        // taken for the full one.
        flag.cancel();
        const PreviewData data = PreviewContent::load({at(QStringLiteral("folder"))}, flag);
        QVERIFY(data.folder);
        QVERIFY(data.folder->truncated);
    }

    void folderSummaryTexts_data()
    {
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("folders");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << qint64(0) << qint64(0) << false << "0 items, 0 bytes";
        QTest::newRow("one") << qint64(1) << qint64(0) << qint64(4096) << false << "1 item, 4 KB";
        // 1200 files and 34 folders make 1,234 items. Sizes use decimal units, 1 MB being
        // 1,000,000 bytes, so 1500000 gives 1.5 MB; with units of 1024 it would come out smaller.
        QTest::newRow("many") << qint64(1200) << qint64(34) << qint64(1500000) << false << "1,234 items, 1.5 MB";
        // 999 + 1 = 1000 is what was counted before the stop, so the text can only give it as a
        // lower bound.
        QTest::newRow("stopped early") << qint64(999) << qint64(1) << qint64(2000000000) << true
                                       << "More than 1,000 items, 2 GB";
    }

    void folderSummaryTexts()
    {
        QFETCH(qint64, files);
        QFETCH(qint64, folders);
        QFETCH(qint64, bytes);
        QFETCH(bool, truncated);
        QFETCH(QString, text);
        FolderStats stats;
        stats.files = files;
        stats.folders = folders;
        stats.bytes = bytes;
        stats.truncated = truncated;
        QCOMPARE(PreviewContent::folderSummary(stats), text);
    }
};

QTEST_MAIN(TestPreviewContent)
#include "tst_previewcontent.moc"
