/*
 * Makes small input files for conversion tests and reads the results back with independent tools.
 * Video comes from ffmpeg, and Word and OpenDocument files from hand-written parts packed by zip,
 * all started through run(); sound, image and PDF are made in the process itself. probe() and
 * pdfText() then report what a finished file really holds. The makers that write files return
 * false on failure, so callers should check them before converting.
 */
#pragma once

// Small media and document files made in the test, and real readers to check outputs.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>

#include <cmath>

namespace ConvertFixtures {

// Runs a tool to its end; whether it exited with 0.
inline bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    // Waits at most 300 seconds. A tool that cannot be started, takes longer or crashes gives
    // false. The exit status is checked before the code, because the code means nothing after a
    // crash.
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(300'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A mono 16-bit WAV of a 440 Hz tone at 8 kHz.
inline QByteArray wav(double seconds)
{
    // The fraction of a sample is cut off. Half a second gives 4000 samples, so 8000 bytes of
    // data, a RIFF size of 36 + 8000 = 8036 and a file of 8044 bytes, as the RIFF size leaves out
    // its own first 8 bytes.
    const quint32 samples = quint32(seconds * 8000);
    QByteArray data;
    // WAV numbers are little-endian; writing them byte by byte gives the same file on any machine.
    auto u32 = [&data](quint32 v) { for (int i = 0; i < 4; ++i) data.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&data](quint16 v) { data.append(char(v & 0xff)); data.append(char(v >> 8)); };
    data += "RIFF";
    u32(36 + samples * 2);
    data += "WAVEfmt ";
    // The format block: 16 bytes long, PCM, one channel, 8000 samples a second, 16000 bytes a
    // second (8000 × 2), 2 bytes a sample, 16 bits. A change of rate or width must change the
    // derived numbers too, and the 8000 in the tone below.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    data += "data";
    u32(samples * 2);
    // i + i makes the factor 2 of 2πft. The peak of 12000 stays well inside the 16-bit range. The
    // value goes through qint16 first, because converting a negative double straight to an
    // unsigned type is undefined.
    for (quint32 i = 0; i < samples; ++i)
        u16(quint16(qint16(std::sin((i + i) * M_PI * 440 / 8000) * 12000)));
    return data;
}

// A test-pattern video with a tone, H.264 and AAC.
inline bool makeVideo(const QString &path, int seconds, const QString &size = QStringLiteral("64x64"))
{
    // Ten frames a second, so two seconds give 20 frames. The size is written as "64x64"; both
    // numbers must be even, since yuv420p halves the colour planes. An existing file is
    // overwritten.
    return run(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("testsrc=size=%1:rate=10:duration=%2").arg(size).arg(seconds), "-f", "lavfi", "-i",
                QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-shortest", path});
}

// 40 × 30, transparent but for a red square.
inline QImage dot()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first. The square then covers x and y
    // from 10 to 19, and the corners keep an alpha of 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(10, 10, 10, 10, Qt::red);
    return image;
}

// A PDF of `pages` pages, each saying `text`.
inline bool makePdf(const QString &path, int pages, const QString &text)
{
    QPdfWriter writer(path);
    // Set before painting begins, so that it holds for the first page as well.
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // Beginning to paint already opens page one, so three pages need only two calls of
        // newPage().
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(100, 200), text);
    }
    // Also false when painting never began, for example because the path could not be written.
    return painter.end();
}

// Creates missing parent folders, which the nested parts of the documents below need, and replaces
// an existing file.
inline bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The smallest Word document saying `text`, zipped by Info-ZIP.
inline bool makeDocx(const QString &path, const QString &text, const QByteArray &extraBody = {})
{
    // The parts are laid out in a folder beside the target and packed from there. The text goes
    // into the XML as it is, so it must hold no "<" or "&"; extraBody is XML on purpose and
    // follows the first paragraph.
    const QString folder = path + QStringLiteral(".parts");
    const bool written
        = writeText(folder + "/[Content_Types].xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>")
        && writeText(folder + "/_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>")
        && writeText(folder + "/word/document.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:body><w:p><w:r><w:t>" + text.toUtf8() + "</w:t></w:r></w:p>" + extraBody + "</w:body></w:document>");
    // Runs inside the folder so that entry names start at the document's root. For the same reason
    // the target path must be absolute. zip adds to an archive that already exists, so the path
    // should be new.
    const bool zipped = written
        && run(QStringLiteral("zip"), {"-q", "-X", "-r", path, "[Content_Types].xml", "_rels", "word"}, folder);
    // Removed whether or not the packing worked.
    QDir(folder).removeRecursively();
    return zipped;
}

// The smallest OpenDocument text saying `text`.
inline bool makeOdt(const QString &path, const QString &text)
{
    // Works like makeDocx(), with the same limits on text and path, but packs in two runs: the
    // first creates the archive with the uncompressed mimetype alone, the second adds the rest
    // behind it. One recursive run could not store one entry and compress the others.
    const QString folder = path + QStringLiteral(".parts");
    const bool written
        = writeText(folder + "/mimetype", "application/vnd.oasis.opendocument.text")
        && writeText(folder + "/META-INF/manifest.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                     "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
                     "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>")
        && writeText(folder + "/content.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body><office:text>"
                     "<text:p>" + text.toUtf8() + "</text:p></office:text></office:body></office:document-content>");
    // The mimetype entry first and stored, as the format asks.
    const bool zipped = written && run(QStringLiteral("zip"), {"-q", "-X", "-0", path, "mimetype"}, folder)
        && run(QStringLiteral("zip"), {"-q", "-X", "-r", path, "META-INF", "content.xml"}, folder);
    QDir(folder).removeRecursively();
    return zipped;
}

// ffprobe's view of a media file: "format" and the first stream of each type.
struct Probe
{
    // ffprobe's own name, which can be a list such as "mov,mp4,m4a,3gp,3g2,mj2", so compare with
    // contains() where a family of formats shares it. The duration is in seconds and the width is
    // that of the video.
    QString format;
    QString audioCodec;
    QString videoCodec;
    double duration = 0;
    int width = 0;
};

inline Probe probe(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    // Failure is not reported on its own: without usable output the JSON is empty, and the result
    // keeps empty strings and zeros.
    process.waitForFinished(60'000);
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    Probe result;
    result.format = root.value("format").toObject().value("format_name").toString();
    // ffprobe writes the duration as a JSON string, so asking the value for a double directly
    // would give 0.
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue &value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        // The first stream of a type wins, so a later one, such as a cover picture, does not
        // replace it.
        if (stream.value("codec_type") == QLatin1String("audio") && result.audioCodec.isEmpty())
            result.audioCodec = stream.value("codec_name").toString();
        if (stream.value("codec_type") == QLatin1String("video") && result.videoCodec.isEmpty()) {
            result.videoCodec = stream.value("codec_name").toString();
            result.width = stream.value("width").toInt();
        }
    }
    return result;
}

// The whole text of a PDF, or "<unreadable>".
inline QString pdfText(const QString &path, int *pages = nullptr)
{
    // When loading fails, the caller's page count is left untouched.
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return QStringLiteral("<unreadable>");
    if (pages)
        *pages = document.pageCount();
    QString text;
    // A line break follows the text of each page, so the pages stay apart in the result.
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.getAllText(page).text() + u'\n';
    return text;
}

} // namespace ConvertFixtures
