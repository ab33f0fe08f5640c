// Conversions through the real tools (ffmpeg, heif-enc, qpdf, LibreOffice), each output
// checked by a reader of its own, each action one undo step; failures and cancels leave
// nothing behind.
#include "ConvertFixtures.h"
#include "TestSupport.h"

#include "convert/ConvertActions.h"
#include "convert/ConvertTools.h"
#include "convert/Converter.h"
#include "fileops/FileOps.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace ConvertFixtures;

namespace {

// The parts of a log entry the tests compare. The callbacks that fill it drop the kind and the
// undoable flag.
struct Entry
{
    QString title;
    QString detail;
    QStringList paths;
};

// Waits for the action's future (and the bookkeeping it finishes after).
QStringList await(QFuture<QStringList> future, int timeoutMs = 300'000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return {QStringLiteral("<timed out>")};
    // A cancelled future may hold no result, so both cases give an empty list before result() is
    // called.
    return future.isCanceled() || future.resultCount() == 0 ? QStringList() : future.result();
}

// Staging names begin with a dot, so they show up only with the Hidden flag. The tests use the
// list in two ways: empty means everything was cleaned up, and not empty means a conversion has
// begun to write.
QStringList stagingLeft(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".velto-convert-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

// initTestCase builds the source files once in m_fixtures, and the table-driven conversions copy
// what they need from there. Each test converts in folders of its own with its own FileOps, so it
// can check the exact files, undo steps and log entries of a single action.
class TestConversions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void conversions_data();
    void conversions();
    void combiningPutsPdfPagesAndImagesTogether();
    void undoRemovesWhatWasMade();
    void secondConversionTakesAFreeName();
    void failuresAreReportedAndLeaveNothing_data();
    void failuresAreReportedAndLeaveNothing();
    void cancelInTheMiddleLeavesNothing();
    void manyPagesBecomeAFolder();
    void nothingToDoChangesNothing();

private:
    // Shared by all rows and removed with the test object. Tests should copy from it and not
    // convert in place, or outputs would pile up and change the names later rows get.
    QTemporaryDir m_fixtures;
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
};

void TestConversions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_fixtures.isValid());
    writeFile(fixture("tone.wav"), wav(0.5));
    QVERIFY(makeVideo(fixture("clip.mp4"), 1));
    QVERIFY(dot().save(fixture("dot.png")));
    QVERIFY(makePdf(fixture("note.pdf"), 1, QStringLiteral("Quarterly plan")));
    QVERIFY(makeDocx(fixture("plan.docx"), QStringLiteral("Quarterly plan in Word")));
    QVERIFY(makeOdt(fixture("plan.odt"), QStringLiteral("Quarterly plan in OpenDocument")));
}

// "expected" is a kind and a value split at the first colon: "audio:mp3" checks the audio codec,
// "pdf:1" the page count, "pdftext:..." the words in the PDF. A plain "heic" has no value.
void TestConversions::conversions_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected"); // what the reader must find
    QTest::newRow("wav to mp3") << "tone.wav" << "mp3" << "audio:mp3";
    QTest::newRow("wav to aac") << "tone.wav" << "m4a" << "audio:aac";
    QTest::newRow("wav to flac") << "tone.wav" << "flac" << "audio:flac";
    QTest::newRow("mp4 to webm") << "clip.mp4" << "webm" << "video:vp9";
    QTest::newRow("mp4 to mov") << "clip.mp4" << "mov" << "video:h264";
    QTest::newRow("mp4 to gif") << "clip.mp4" << "gif" << "image:gif";
    QTest::newRow("mp4 sound to wav") << "clip.mp4" << "wav" << "audio:pcm_s16le";
    QTest::newRow("png to jpeg") << "dot.png" << "jpg" << "image:jpeg";
    QTest::newRow("png to webp") << "dot.png" << "webp" << "image:webp";
    QTest::newRow("png to tiff") << "dot.png" << "tiff" << "image:tiff";
    QTest::newRow("png to pdf") << "dot.png" << "pdf" << "pdf:1";
    QTest::newRow("pdf to png page") << "note.pdf" << "png" << "image:png";
    QTest::newRow("pdf to text") << "note.pdf" << "txt" << "text:Quarterly plan";
    QTest::newRow("docx to pdf") << "plan.docx" << "pdf" << "pdftext:Quarterly plan in Word";
    QTest::newRow("odt to pdf") << "plan.odt" << "pdf" << "pdftext:Quarterly plan in OpenDocument";
    // Encoding HEIC needs heif-enc, so without it the row is left out and doesn't fail.
    if (!ConvertTools::heifEncPath().isEmpty())
        QTest::newRow("png to heic") << "dot.png" << "heic" << "heic";
}

void TestConversions::conversions()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString item = dir.filePath(source);
    // The copy gets a folder to itself, so the output and leftover staging files are easy to tell
    // apart from the source.
    QVERIFY(QFile::copy(fixture(source), item));
    QList<Entry> log;
    FileOps ops([&log](const QString &, const QString &title, const QString &detail, const QStringList &paths, bool) {
        log.append({title, detail, paths});
    });

    // targetFromRaw returns an optional that is dereferenced unchecked, so the target in each row
    // must be a name Converter knows.
    const QStringList made = await(ConvertActions::convert(ops, {item}, *Converter::targetFromRaw(target)));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    const QString base = QFileInfo(source).completeBaseName();
    QCOMPARE(made, QStringList{dir.filePath(base + u'.' + target)});
    const QString out = made.first();

    // "audio:pcm_s16le" gives the kind "audio" and the value "pcm_s16le". The second call takes
    // everything after the first colon.
    const QString kind = expected.section(u':', 0, 0);
    const QString want = expected.section(u':', 1);
    if (kind == QLatin1String("audio")) {
        const Probe probed = probe(out);
        QCOMPARE(probed.audioCodec, want);
        // A cover picture in an audio file is reported as an mjpeg video stream, so that one is
        // allowed; any other video codec means the picture track was kept.
        QVERIFY2(probed.videoCodec.isEmpty() || probed.videoCodec == QLatin1String("mjpeg"), qPrintable(probed.videoCodec));
    } else if (kind == QLatin1String("video")) {
        QCOMPARE(probe(out).videoCodec, want);
    } else if (kind == QLatin1String("image")) {
        QImageReader reader(out);
        QCOMPARE(QString::fromLatin1(reader.format()), want);
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // JPEG has no transparency, so clear pixels must be painted onto a background. (0, 29) is
        // the bottom left corner of the 40 by 30 image, and the limit of 240 leaves room for lossy
        // compression.
        if (want == QLatin1String("jpeg")) {
            QCOMPARE(image.size(), QSize(40, 30));
            const QColor corner = image.pixelColor(0, 29); // transparent in the PNG: white now
            QVERIFY2(corner.red() > 240 && corner.green() > 240 && corner.blue() > 240, qPrintable(corner.name()));
        }
    } else if (kind == QLatin1String("pdf")) {
        int pages = 0;
        pdfText(out, &pages);
        QCOMPARE(pages, want.toInt());
    } else if (kind == QLatin1String("pdftext")) {
        QVERIFY2(pdfText(out).contains(want), qPrintable(pdfText(out)));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(readExact(out).contains(want.toUtf8()));
    } else if (kind == QLatin1String("heic")) {
        // The file opens with a four-byte box size, followed by the box type "ftyp" and the main
        // brand "heic", which is why eight bytes are read from offset 4.
        QCOMPARE(readExact(out).mid(4, 8), QByteArray("ftypheic"));
    }

    // From here on the checks are the same for each format: one undo entry with one step, one log
    // entry without a detail line, one generation step, no busy text and no staging file.
    QCOMPARE(ops.undoStack().size(), 1);
    QCOMPARE(ops.undoStack().first().label, QStringLiteral("Convert"));
    QCOMPARE(ops.undoStack().first().steps.size(), 1);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().title, QStringLiteral("Convert"));
    QCOMPARE(log.first().detail, QString());
    QCOMPARE(log.first().paths, QStringList{out});
    QCOMPARE(ops.generation(), 1);
    QVERIFY(ops.busy().isEmpty());
    QCOMPARE(stagingLeft(dir.path()), QStringList());
}

// The sources sit in two folders to show that the result goes to the first one's. Two PDF pages
// and one image must give three pages, and the text must still be readable as text.
void TestConversions::combiningPutsPdfPagesAndImagesTogether()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(makePdf(first.filePath("two.pdf"), 2, QStringLiteral("Page text")));
    QVERIFY(dot().save(second.filePath("dot.png")));
    // Occupies the default name. The new file has to move on to "Combined 2.pdf" and leave this
    // one unchanged.
    writeFile(first.filePath("Combined.pdf"), "taken");
    QList<Entry> log;
    FileOps ops([&log](const QString &, const QString &title, const QString &detail, const QStringList &paths, bool) {
        log.append({title, detail, paths});
    });
    const QStringList made = await(ConvertActions::combineIntoPDF(ops, {first.filePath("two.pdf"), second.filePath("dot.png")}));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    // In the first item's folder, beside the taken name.
    QCOMPARE(made, QStringList{first.filePath("Combined 2.pdf")});
    int pages = 0;
    QVERIFY(pdfText(made.first(), &pages).contains(QStringLiteral("Page text")));
    QCOMPARE(pages, 3);
    QCOMPARE(ops.undoTitle(), QStringLiteral("Undo Combine into PDF"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().title, QStringLiteral("Combine into PDF"));
    QCOMPARE(log.first().detail, QString());
    QCOMPARE(log.first().paths, made);
    QCOMPARE(readExact(first.filePath("Combined.pdf")), QByteArray("taken"));
}

void TestConversions::undoRemovesWhatWasMade()
{
    QTemporaryDir dir;
    QVERIFY(dot().save(dir.filePath("a.png")));
    QVERIFY(dot().save(dir.filePath("b.png")));
    FileOps ops;
    const QStringList made = await(ConvertActions::convert(ops, {dir.filePath("a.png"), dir.filePath("b.png")}, ConvertTarget::jpg));
    QCOMPARE(made, pathsIn(dir, {"a.jpg", "b.jpg"}));
    // Two outputs, but a single undo entry for the whole action.
    QCOMPARE(ops.undoStack().size(), 1);
    QSignalSpy undone(&ops, &FileOps::undoStackChanged);
    ops.undo();
    // Undo goes on after undo() returns, so the files are checked only when nothing is running and
    // both the stack and the queue are empty.
    QVERIFY(QTest::qWaitFor([&] { return !ops.isUndoing() && ops.undoStack().isEmpty() && ops.undoQueue().isEmpty(); }, 30'000));
    QVERIFY(!QFileInfo::exists(dir.filePath("a.jpg")));
    QVERIFY(!QFileInfo::exists(dir.filePath("b.jpg")));
    QVERIFY(QFileInfo::exists(dir.filePath("a.png")));
}

void TestConversions::secondConversionTakesAFreeName()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("tone.wav"), wav(0.5));
    // A source whose name begins with "-" is a path to every tool, never an option.
    writeFile(dir.filePath("-y.wav"), wav(0.5));
    FileOps ops;
    QCOMPARE(await(ConvertActions::convert(ops, {dir.filePath("tone.wav")}, ConvertTarget::flac)), pathsIn(dir, {"tone.flac"}));
    // The first run took "tone.flac", so the second must choose "tone 2.flac" and not overwrite
    // it.
    QCOMPARE(await(ConvertActions::convert(ops, {dir.filePath("tone.wav")}, ConvertTarget::flac)), pathsIn(dir, {"tone 2.flac"}));
    // To ffmpeg a bare "-y" is the switch for overwriting without asking, which makes this name a
    // good test of how paths are passed.
    QCOMPARE(await(ConvertActions::convert(ops, {dir.filePath("-y.wav")}, ConvertTarget::flac)), pathsIn(dir, {"-y.flac"}));
    QCOMPARE(probe(dir.filePath("-y.flac")).audioCodec, QStringLiteral("flac"));
    QVERIFY(ops.lastError().isEmpty());
}

void TestConversions::failuresAreReportedAndLeaveNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    // A playlist named .mp4 would make ffmpeg read the file it lists.
    QTest::newRow("playlist named mp4")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsecret.wav\n#EXT-X-ENDLIST\n") << "evil.mp4" << "wav"
        << "Couldn't convert evil.mp4: [hls @";
    QTest::newRow("damaged audio") << QByteArray("RIFF not really") << "broken.wav" << "mp3" << "Couldn't convert broken.wav: ";
    QTest::newRow("image that is not") << QByteArray("no pixels here") << "fake.png" << "jpg"
                                       << "Couldn't convert fake.png: this computer can't read this image";
    // The content is empty because the test builds this PDF itself, with a page but no text.
    QTest::newRow("pdf without text") << QByteArray() << "blank.pdf" << "txt"
                                      << "Couldn't convert blank.pdf: this PDF has no text to copy (it may be a scan)";
}

void TestConversions::failuresAreReportedAndLeaveNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The file the playlist lists really exists, so that row can't fail merely because it is
    // missing.
    writeFile(dir.filePath("secret.wav"), wav(0.5));
    if (name == QLatin1String("blank.pdf"))
        QVERIFY(makePdf(dir.filePath(name), 1, QString()));
    else
        writeFile(dir.filePath(name), content);
    writeFile(dir.filePath("good.wav"), wav(0.5));
    FileOps ops;
    // Taken after all the inputs are in place, so any difference later comes from the conversion.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const ConvertTarget chosen = *Converter::targetFromRaw(target);
    QStringList items{dir.filePath(name)};
    // good.wav joins only if Converter offers it the chosen target. Otherwise the failing item
    // runs alone and neither output nor undo step is expected.
    const bool withGood = Converter::targets(dir.filePath("good.wav")).contains(chosen);
    if (withGood)
        items.append(dir.filePath("good.wav"));
    const QStringList made = await(ConvertActions::convert(ops, items, chosen));
    QVERIFY2(ops.lastError().startsWith(message), qPrintable(ops.lastError()));
    // Tools can print many lines, but the message shown has to be a single one.
    QVERIFY2(!ops.lastError().contains(u'\n'), qPrintable(ops.lastError()));
    QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (withGood) {
        // The failure does not stop the next item: one output, one undo step.
        QCOMPARE(made, pathsIn(dir, {"good." + target}));
        QCOMPARE(ops.undoStack().size(), 1);
        QCOMPARE(ops.undoStack().first().steps.size(), 1);
        // Takes out the one output that is allowed, so the rest can be compared with the listing
        // from before.
        after.removeAll("good." + target);
    } else {
        QCOMPARE(made, QStringList());
        QCOMPARE(ops.undoStack().size(), 0);
    }
    QCOMPARE(after, before);
    // The generation goes up once, even if every item failed.
    QCOMPARE(ops.generation(), 1);
}

// Cancels a running conversion and expects the folder as it was, no undo step and no error, since
// stopping on request isn't a failure.
void TestConversions::cancelInTheMiddleLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(makeVideo(dir.filePath("long.mp4"), 30, QStringLiteral("1280x720")));
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FileOps ops;
    // 30 s of 720p to WebM takes a while: cancelled while ffmpeg writes.
    QFuture<QStringList> future = ConvertActions::convert(ops, {dir.filePath("long.mp4")}, ConvertTarget::webm);
    QVERIFY(QTest::qWaitFor([&] { return !ops.busy().isEmpty(); }, 30'000));
    QCOMPARE(ops.busy(), QStringLiteral("Converting long.mp4"));
    // ffmpeg has started once the staging file exists.
    QVERIFY(QTest::qWaitFor([&] { return !stagingLeft(dir.path()).isEmpty(); }, 60'000));
    future.cancel();
    // cancel() only asks for the stop. Waiting for the pool makes sure the worker has ended, so
    // the listing isn't taken while files are still being removed.
    QVERIFY(ConvertActions::pool().waitForDone(60'000));
    // waitForDone runs no event loop, so events are processed here until the busy text is cleared.
    QVERIFY(QTest::qWaitFor([&] { return ops.busy().isEmpty(); }, 10'000));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(ops.undoStack().size(), 0);
    QVERIFY(ops.lastError().isEmpty());
}

// A PDF with several pages becomes a folder of images. It is named after the PDF and gets a number
// if that name is taken.
void TestConversions::manyPagesBecomeAFolder()
{
    QTemporaryDir dir;
    QVERIFY(makePdf(dir.filePath("Report.pdf"), 12, QStringLiteral("page")));
    QDir().mkpath(dir.filePath("Report")); // taken: the folder gets " 2"
    FileOps ops;
    const QStringList made = await(ConvertActions::convert(ops, {dir.filePath("Report.pdf")}, ConvertTarget::png));
    QCOMPARE(made, pathsIn(dir, {"Report 2"}));
    const QStringList pages = QDir(made.first()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(pages.size(), 12);
    // Twelve pages need two digits, so the numbers are padded: "01" to "12" sort by name in page
    // order.
    QCOMPARE(pages.first(), QStringLiteral("Report 01.png"));
    QCOMPARE(pages.last(), QStringLiteral("Report 12.png"));
    const QImage page(made.first() + QStringLiteral("/Report 01.png"));
    // A point is 1/72 inch, so a scale of 2.0 means 144 dots per inch. The sides are rounded to
    // whole pixels in the same way.
    QCOMPARE(page.size(), QSize(int(std::lround(QPageSize(QPageSize::A6).sizePoints().width() * 2.0)),
                                int(std::lround(QPageSize(QPageSize::A6).sizePoints().height() * 2.0))));
    // The image stores whole dots per metre and an inch is 0.0254 m. 144 dpi is kept as about
    // 5669, which gives 143.99 on the way back, so it has to be rounded before comparing.
    QCOMPARE(std::lround(page.dotsPerMeterX() * 0.0254), 144L);
}

void TestConversions::nothingToDoChangesNothing()
{
    QTemporaryDir dir;
    // A folder despite its image suffix, so the name alone must not make it convertible.
    QDir().mkpath(dir.filePath("Photos.png"));
    writeFile(dir.filePath("notes.txt"), "text");
    FileOps ops;
    QCOMPARE(await(ConvertActions::convert(ops, {dir.filePath("Photos.png"), dir.filePath("notes.txt")}, ConvertTarget::jpg)),
             QStringList());
    QCOMPARE(await(ConvertActions::combineIntoPDF(ops, {dir.filePath("notes.txt"), dir.filePath("Photos.png")})), QStringList());
    // With nothing suitable chosen, no action takes place and the generation stays at 0, unlike a
    // failed conversion, which raises it to 1.
    QCOMPARE(ops.generation(), 0);
    QCOMPARE(ops.undoStack().size(), 0);
}

QTEST_MAIN(TestConversions)
#include "tst_conversions.moc"
