#pragma once

#include "fileops/FileOp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CancellationFlag;

// What a file can become. The raw value is also the extension of the file a conversion
// writes. Declaration order is the order of `all()`; WebM and WebP came last, after the
// first nineteen, so stored raw values keep their meaning.
enum class ConvertTarget {
    mp3, m4a, wav, aiff, flac, mp4, mov, gif, jpg, png, heic, tiff, pdf, docx, doc, rtf, txt, html, odt,
    webm, webp
};

namespace Converter {

// What a file is, for conversion. "No kind" is an empty optional, never a sixth case.
enum class Kind { audio, video, image, pdf, document };

QString rawValue(ConvertTarget target);
// Exact match with a raw value; none for anything else.
std::optional<ConvertTarget> targetFromRaw(const QString &raw);
const QList<ConvertTarget> &allTargets();
// The menu title for a source of `kind`: "PNG Images" for a PDF's pages, "Audio Only (…)"
// for a video's sound, the plain title otherwise.
QString title(ConvertTarget target, std::optional<Kind> kind);

// jpeg → jpg, tif → tiff, htm → html, aif → aiff, heif → heic, text → txt, qt → mov;
// exact and case-sensitive; anything else unchanged.
QString canonicalExtension(const QString &extension);

// The kind of a file by its name alone (extension, then the MIME database); .ts, SVG and
// names without an extension have none. Pure, any thread.
std::optional<Kind> kind(const QString &path);

// The tools the offers depend on. The real ones come from the tool lookup; tests pass
// their own.
struct Tools
{
    bool ffmpeg = false;  // the optional ffmpeg (hidden by VELTO_NO_TOOLS)
    bool lame = false;
    bool heifEnc = false; // HEIC is written only by heif-enc
    static Tools found(); // looked up once per process
};

// The targets offered for one file, in offer order, without the file's own format.
QList<ConvertTarget> targets(const QString &path, const Tools &tools = Tools::found());

struct CommonTargets
{
    std::optional<Kind> kind; // the one kind of all considered items, else none
    QList<ConvertTarget> targets;
};
// What every item of a selection offers: the first 500 items are judged, folders other
// than .rtfd packages skipped, items that offer nothing skipped. `isFolder` answers for an
// existing real folder (the menu asks the pane's listing, not the disk).
CommonTargets commonTargets(const QStringList &paths, const std::function<bool(const QString &)> &isFolder,
                            const Tools &tools = Tools::found());
// Two or more images or PDFs among the first 500 items (folders skipped as above).
bool canCombineIntoPDF(const QStringList &paths, const std::function<bool(const QString &)> &isFolder);

// --- Conversions (workers only: each blocks while its tools run) ------------------------
// Each writes `output` (a staging name the caller removes after a failure) or returns the
// sentence that says why not. Tools run with a time-out and stop when `cancel` is set.

struct Outcome
{
    std::optional<FileOpError> error;
    bool isFolder = false; // the output is a folder of page images (a PDF of several pages)
};

// Hands the file to the converter of its kind and checks that something was written.
Outcome convert(const QString &source, ConvertTarget target, const QString &output, const CancellationFlag *cancel);

std::optional<FileOpError> convertAudio(const QString &source, const QString &output, ConvertTarget target,
                                        bool sourceIsVideo, const CancellationFlag *cancel);
std::optional<FileOpError> convertVideo(const QString &source, const QString &output, ConvertTarget target,
                                        const CancellationFlag *cancel);
std::optional<FileOpError> convertImage(const QString &source, const QString &output, ConvertTarget target,
                                        const CancellationFlag *cancel);
Outcome convertPDF(const QString &source, const QString &output, ConvertTarget target, const CancellationFlag *cancel);
// Images and PDFs, in order, into one PDF (PDF pages copied as they are, through qpdf).
std::optional<FileOpError> combineIntoPDF(const QStringList &items, const QString &output,
                                          const CancellationFlag *cancel);
std::optional<FileOpError> convertDocument(const QString &source, const QString &output, ConvertTarget target,
                                           const CancellationFlag *cancel);

// Page file names of a PDF turned into images: "Report 01.png" … for 12 pages.
QString pageFileName(const QString &pdfName, int page, int pageCount, ConvertTarget target);

} // namespace Converter
