// The conversion group: audio, undo, images, documents, PDFs, offers and video, through
// the same actions the Convert menu uses, on fixtures made here.
#include "diagnostics/ConversionChecks.h"

#include "convert/ConvertActions.h"
#include "convert/ConvertTools.h"
#include "convert/Converter.h"
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"
#include "fileops/FileOps.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Waits up to 600,000 ms, ten minutes, for one conversion. Running out of time and finishing
// without a result both give an empty list, so callers treat empty as failed. The result count is
// tested first because result() needs a result to return.
QStringList awaitItems(QFuture<QStringList> future)
{
    if (!selfTestWait([&] { return future.isFinished(); }, 600'000) || future.resultCount() == 0)
        return {};
    return future.result();
}

QStringList convertOne(const QString &item, ConvertTarget target)
{
    return awaitItems(ConvertActions::convert(FileOps::shared(), {item}, target));
}

// Converts `item` to each of `targets` at once (the conversion pool runs them side by side;
// each LibreOffice run has a profile of its own) and returns what each made, in their order.
// The targets' extensions differ, so no two of them compete for a name.
QList<QStringList> convertEach(const QString &item, const QList<ConvertTarget> &targets)
{
    QList<QFuture<QStringList>> running;
    // All conversions are started before the first wait; waiting inside this loop would run them
    // one after another.
    for (const ConvertTarget target : targets)
        running.append(ConvertActions::convert(FileOps::shared(), {item}, target));
    QList<QStringList> made;
    // The waiting follows the order of the targets and not the order of finishing, so made.at(i)
    // belongs to targets.at(i). The time limit counts anew for each wait.
    for (const QFuture<QStringList> &future : std::as_const(running))
        made.append(awaitItems(future));
    return made;
}

// A missing file has size 0, so a check such as "larger than 100" also fails when the file was
// never made.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// The duration ffprobe reads, in seconds; none when it cannot.
std::optional<double> mediaDuration(const QString &path)
{
    const QString ffprobe = findTool(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    const ProcessResult probe = runProcess({.program = ffprobe,
                                            .arguments = {"-v", "error", "-print_format", "json", "-show_format", path},
                                            .timeoutMs = 60'000});
    bool ok = false;
    // The duration is read as text and then turned into a number. A missing key, or output that is
    // not JSON, ends as an empty string here, which leaves ok false.
    const double seconds = QJsonDocument::fromJson(probe.output).object().value("format").toObject().value("duration")
                               .toString().toDouble(&ok);
    if (!probe.ok() || !ok)
        return std::nullopt;
    return seconds;
}

// Builds half a second of a 440 Hz tone as a mono 16-bit WAV in memory: 4000 samples at 8000 per
// second, two bytes each, make 8000 bytes of data. The lengths in the header are written out by
// hand, so changing the sample count means changing them as well.
QByteArray toneWav()
{
    QByteArray data;
    // Both helpers write the low byte first, as WAV requires, whatever the byte order of the
    // machine.
    auto u32 = [&data](quint32 v) { for (int i = 0; i < 4; ++i) data.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&data](quint16 v) { data.append(char(v & 0xff)); data.append(char(v >> 8)); };
    data += "RIFF";
    // The RIFF length leaves out its own first 8 bytes: 36 bytes of remaining header plus 8000 of
    // data.
    u32(8036);
    data += "WAVEfmt ";
    // In order: format block length 16, PCM, one channel, 8000 samples per second, 16000 bytes per
    // second, 2 bytes per sample frame, 16 bits per sample.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    data += "data";
    u32(8000);
    // i + i supplies the 2 of 2πft. The peak of 12000 stays well inside the 16-bit limit of 32767.
    for (int i = 0; i < 4000; ++i)
        u16(quint16(qint16(std::sin(double(i + i) * M_PI * 440 / 8000) * 12000)));
    return data;
}

// A short write counts as a failure too. The error text is stored only on failure, and the pointer
// must not be null.
bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QString rawList(const QList<ConvertTarget> &targets)
{
    QStringList names;
    for (const ConvertTarget target : targets)
        names.append(Converter::rawValue(target));
    return selfTestList(names);
}

// Takes copies, so sorting does not disturb the order the caller goes on to use. Repeated entries
// count: a target offered twice makes the lists unequal.
bool sameSet(QList<ConvertTarget> a, QList<ConvertTarget> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

// The parts build on each other and must keep their order: the documents part makes note.docx,
// which becomes note.pdf, which is combined with dot.png from the images part. The fixtures are
// filled in along the way, so after an early return the later paths are still empty.
bool runConversionChecks(const SelfTestContext &context, ConversionFixtures &fixtures)
{
    FileOps &ops = FileOps::shared();
    const Converter::Tools tools = Converter::Tools::found();
    selfTestInfo(QStringLiteral("converter tools: ffmpeg %1, lame %2, unar %3, 7z %4")
                     .arg(yesNo(tools.ffmpeg), yesNo(tools.lame), yesNo(!ConvertTools::unarPath().isEmpty()),
                          yesNo(!ConvertTools::sevenZipPath().isEmpty())));
    const QString folder = context.root + QStringLiteral("/Convert");
    fixtures.folder = folder;
    QString error;
    if (!QDir().mkpath(folder)) {
        selfTestFail(QStringLiteral("convert setup: couldn't create ") + folder);
        return false;
    }
    const QString tone = folder + QStringLiteral("/tone.wav");
    if (!writeBytes(tone, toneWav(), &error)) {
        selfTestFail(QStringLiteral("convert setup: ") + error);
        return false;
    }
    fixtures.tone = tone;

    // Audio.
    QList<ConvertTarget> expected{ConvertTarget::m4a, ConvertTarget::flac, ConvertTarget::aiff};
    // Either tool is enough for MP3, so the expected list depends on what this machine has
    // installed.
    if (tools.ffmpeg || tools.lame)
        expected.append(ConvertTarget::mp3);
    const QList<ConvertTarget> offered = Converter::targets(tone);
    selfTestCheck(sameSet(offered, expected), QStringLiteral("wav offers ") + rawList(offered));
    const QList<QStringList> audio = convertEach(tone, expected);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString ext = Converter::rawValue(expected.at(i));
        // The first conversion of each kind must get the plain name, such as tone.flac, next to
        // the source.
        const QString want = folder + QStringLiteral("/tone.") + ext;
        const QStringList &made = audio.at(i);
        const std::optional<double> seconds = mediaDuration(want);
        // The tone lasts 0.5 s, and anything between 0.3 and 0.7 passes, which leaves room for the
        // padding that audio encoders add. Without a readable duration the check fails.
        selfTestCheck(made == QStringList{want} && fileSize(want) > 200 && seconds && std::abs(*seconds - 0.5) < 0.2,
                      QStringLiteral("wav to %1 (%2 bytes, %3 s)").arg(ext).arg(fileSize(want)).arg(seconds.value_or(0), 0, 'f', 2));
    }
    selfTestCheck(ops.undoTitle() == QLatin1String("Undo Convert"), QStringLiteral("convert is undoable"));
    // tone.m4a exists from the loop above, so this run has to settle for "tone 2.m4a".
    const QStringList again = convertOne(tone, ConvertTarget::m4a);
    const QString againName = again.isEmpty() ? QStringLiteral("none") : QFileInfo(again.first()).fileName();
    selfTestCheck(againName == QLatin1String("tone 2.m4a"),
                  QStringLiteral("second conversion doesn't overwrite (%1)").arg(againName));
    // The same rule on the way back: tone.wav is the source itself, so the new file must be "tone
    // 2.wav".
    const QStringList back = convertOne(folder + QStringLiteral("/tone.m4a"), ConvertTarget::wav);
    selfTestCheck(!back.isEmpty() && QFileInfo(back.first()).fileName() == QLatin1String("tone 2.wav")
                      && fileSize(back.first()) > 1000,
                  QStringLiteral("m4a back to wav"));

    // Images.
    const QString dot = folder + QStringLiteral("/dot.png");
    {
        QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // The rectangle at x 10, y 10 counted from the bottom-left corner.
        painter.fillRect(10, 30 - 10 - 10, 10, 10, Qt::red);
        // Painting has to end before the image is saved.
        painter.end();
        if (!canvas.save(dot, "PNG")) {
            selfTestFail(QStringLiteral("convert setup: couldn't write dot.png"));
            return false;
        }
    }
    fixtures.dot = dot;
    QList<ConvertTarget> imageTargets{ConvertTarget::jpg};
    // HEIC is tried only where heif-enc is present; elsewhere it is reported as skipped and not as
    // failed.
    if (!ConvertTools::heifEncPath().isEmpty())
        imageTargets.append(ConvertTarget::heic);
    else
        selfTestSkip(QStringLiteral("png to heic"), QStringLiteral("heif-enc is not installed"));
    imageTargets << ConvertTarget::tiff << ConvertTarget::pdf;
    const QList<QStringList> images = convertEach(dot, imageTargets);
    for (qsizetype i = 0; i < imageTargets.size(); ++i) {
        const QStringList &made = images.at(i);
        selfTestCheck(!made.isEmpty() && fileSize(made.first()) > 100,
                      QStringLiteral("png to ") + Converter::rawValue(imageTargets.at(i)));
    }
    const QImage jpeg = QImageReader(folder + QStringLiteral("/dot.jpg")).read();
    if (jpeg.isNull()) {
        selfTestCheck(false, QStringLiteral("read back the JPEG"));
    } else {
        // The bottom-left pixel lies outside the red square, which covers 10 to 19 both ways, so
        // it was fully transparent in the PNG.
        const QColor corner = jpeg.pixelColor(0, jpeg.height() - 1);
        // JPEG is lossy, so white may come back slightly off; 241 of 255 is the lowest value
        // accepted. A black background would give values near 0.
        selfTestCheck(corner.red() >= 241 && corner.green() >= 241 && corner.blue() >= 241,
                      QStringLiteral("clear pixels become white in JPEG (%1,%2,%3)")
                          .arg(corner.red()).arg(corner.green()).arg(corner.blue()));
        selfTestCheck(jpeg.size() == QSize(40, 30), QStringLiteral("JPEG keeps the size"));
    }

    // Documents.
    const QString note = folder + QStringLiteral("/note.txt");
    // Both lines are looked for later: "Quarterly plan" in the PDF made from the DOCX, and "Second
    // line" in the text taken out of that PDF.
    if (!writeBytes(note, "Quarterly plan for Velto\nSecond line", &error)) {
        selfTestFail(QStringLiteral("convert setup: ") + error);
        return false;
    }
    const QList<ConvertTarget> documentTargets{ConvertTarget::docx, ConvertTarget::rtf, ConvertTarget::html,
                                               ConvertTarget::odt, ConvertTarget::doc};
    const QList<QStringList> documents = convertEach(note, documentTargets);
    for (qsizetype i = 0; i < documentTargets.size(); ++i) {
        const QStringList &made = documents.at(i);
        selfTestCheck(!made.isEmpty() && fileSize(made.first()) > 100,
                      QStringLiteral("txt to ") + Converter::rawValue(documentTargets.at(i)));
    }
    const QString notePdf = folder + QStringLiteral("/note.pdf");
    {
        const QStringList made = convertOne(folder + QStringLiteral("/note.docx"), ConvertTarget::pdf);
        QString text;
        QPdfDocument document;
        // The text stays empty when the conversion failed, the name is not note.pdf or the PDF
        // does not load, so one check covers all of these.
        if (made == QStringList{notePdf} && document.load(notePdf) == QPdfDocument::Error::None) {
            for (int page = 0; page < document.pageCount(); ++page)
                text += document.getAllText(page).text();
        }
        selfTestCheck(text.contains(QStringLiteral("Quarterly plan")), QStringLiteral("docx to pdf keeps the text"));
    }
    {
        // note.txt and note.docx are taken by now, so these results get other names and are
        // reached through the returned paths. Only note.png is still free, and its exact name is
        // checked.
        const QList<QStringList> made = convertEach(notePdf, {ConvertTarget::txt, ConvertTarget::docx, ConvertTarget::png});
        const QStringList &text = made.at(0), &docx = made.at(1), &png = made.at(2);
        selfTestCheck(!text.isEmpty() && selfTestReadText(text.first()).contains(QStringLiteral("Second line")),
                      QStringLiteral("pdf to txt"));
        selfTestCheck(!docx.isEmpty() && fileSize(docx.first()) > 100, QStringLiteral("pdf to docx"));
        selfTestCheck(!png.isEmpty() && QFileInfo(png.first()).fileName() == QLatin1String("note.png")
                          && fileSize(png.first()) > 1000,
                      QStringLiteral("one page pdf to png is a file"));
    }
    fixtures.notePdf = notePdf;
    const QStringList combined = awaitItems(ConvertActions::combineIntoPDF(ops, {notePdf, dot}));
    int combinedPages = 0;
    QPdfDocument combinedDocument;
    if (!combined.isEmpty() && combinedDocument.load(combined.first()) == QPdfDocument::Error::None)
        combinedPages = combinedDocument.pageCount();
    // One page from note.pdf and one for the picture make two.
    selfTestCheck(!combined.isEmpty() && QFileInfo(combined.first()).fileName() == QLatin1String("Combined.pdf")
                      && combinedPages == 2,
                  QStringLiteral("combine pdf and image into one PDF"));
    const QStringList pages = combined.isEmpty() ? QStringList() : convertOne(combined.first(), ConvertTarget::jpg);
    // A made-up path stands in when there is no result, because an empty one would make QDir list
    // the working directory. The listing is then empty and the check fails.
    QStringList listing = QDir(pages.isEmpty() ? QStringLiteral("/nonexistent") : pages.first())
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(listing.begin(), listing.end());
    selfTestCheck(listing == QStringList{"Combined 1.jpg", "Combined 2.jpg"},
                  QStringLiteral("multi-page pdf to images makes a folder (%1)").arg(selfTestList(listing)));

    // Offers.
    const auto noFolders = [](const QString &) { return false; };
    selfTestCheck(Converter::commonTargets({tone, dot}, noFolders).targets.isEmpty(),
                  QStringLiteral("mixed audio and image offers nothing in common"));
    // No app.ts is created, so the answer has to come from the name. The .ts ending is shared by
    // TypeScript sources and MPEG transport streams.
    selfTestCheck(!Converter::kind(folder + QStringLiteral("/app.ts")), QStringLiteral(".ts is not treated as video"));
    const bool pair = Converter::canCombineIntoPDF({dot, notePdf}, noFolders);
    // A single picture must be refused, although the pair is accepted.
    selfTestCheck(pair && !Converter::canCombineIntoPDF({dot}, noFolders), QStringLiteral("combine needs two images or PDFs"));

    // Video, with the ffmpeg installed on the system (the optional lookup may be hidden).
    const QString ffmpeg = findTool(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        selfTestInfo(QStringLiteral("no ffmpeg on disk, video conversion not tested"));
    } else {
        const QString clip = folder + QStringLiteral("/clip.mov");
        // ffmpeg generates its own input: a 64x64 test pattern at 10 frames per second and a sine
        // tone, one second each. A returned value is an error; an empty one means the clip was
        // written.
        const std::optional<FileOpError> made = ConvertTools::runTool(
            {.program = ffmpeg,
             .arguments = {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=1", "-f",
                           "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                           "-shortest", clip}},
            nullptr);
        if (made) {
            selfTestFail(QStringLiteral("convert setup: ") + made->message);
            return false;
        }
        // The targets come from the converter itself, so each format it offers for the clip is
        // really tried.
        const QList<ConvertTarget> videoTargets = Converter::targets(clip);
        const QList<QStringList> videos = convertEach(clip, videoTargets);
        for (qsizetype i = 0; i < videoTargets.size(); ++i) {
            const QStringList &out = videos.at(i);
            selfTestCheck(!out.isEmpty() && fileSize(out.first()) > 200,
                          QStringLiteral("mov to ") + Converter::title(videoTargets.at(i), Converter::Kind::video));
        }
    }

    // Covers every conversion above, since they all share this FileOps. It has to be read before
    // the next line clears it.
    selfTestCheck(ops.lastError().isEmpty(), QStringLiteral("no conversion errors (%1)").arg(ops.lastError()));
    ops.clearLastError();
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // A folder that cannot be found lists no names, and none_of is true for an empty list. Without
    // this test a missing folder would pass as one with no leftovers.
    const bool listed = QFileInfo(folder).isDir();
    selfTestCheck(listed && std::none_of(names.begin(), names.end(),
                                         [](const QString &n) { return n.startsWith(QLatin1String(".velto-convert")); }),
                  QStringLiteral("no convert temp files left behind"));
    // True means that the fixtures exist, not that every check passed; failed checks do not stop
    // the function.
    return true;
}
