/*
 * Decides from a file's name what it can become, and sends a conversion to the function for its
 * kind. kind() sorts a path by extension, targets() turns that kind and the installed tools into a
 * list without the file's own format, and commonTargets() intersects those lists over a selection.
 * convert() asks kind() again but does not consult targets(), so an unsuitable target is passed on
 * to the converter as it is. The tables and sets behind the name-based part are constants that
 * need no locking.
 */
#include "convert/Converter.h"

#include "convert/ConvertTools.h"
#include "platform/FileNames.h"

#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <sys/stat.h>

namespace Converter {
namespace {

struct TargetInfo
{
    ConvertTarget target;
    const char *raw;
    const char *title;
};

// Rows must stand in the declaration order of ConvertTarget, because infoOf indexes by the enum's
// number: mp3 is 0 and webp is 20. A row moved or left out would give wrong names with no compile
// error, and allTargets() takes its order from here.
constexpr TargetInfo targetTable[] = {
    {ConvertTarget::mp3, "mp3", "MP3"},
    {ConvertTarget::m4a, "m4a", "M4A (AAC)"},
    {ConvertTarget::wav, "wav", "WAV"},
    {ConvertTarget::aiff, "aiff", "AIFF"},
    {ConvertTarget::flac, "flac", "FLAC"},
    {ConvertTarget::mp4, "mp4", "MP4"},
    {ConvertTarget::mov, "mov", "MOV"},
    {ConvertTarget::gif, "gif", "Animated GIF"},
    {ConvertTarget::jpg, "jpg", "JPEG"},
    {ConvertTarget::png, "png", "PNG"},
    {ConvertTarget::heic, "heic", "HEIC"},
    {ConvertTarget::tiff, "tiff", "TIFF"},
    {ConvertTarget::pdf, "pdf", "PDF"},
    {ConvertTarget::docx, "docx", "Word (.docx)"},
    {ConvertTarget::doc, "doc", "Word 97 (.doc)"},
    {ConvertTarget::rtf, "rtf", "Rich Text (.rtf)"},
    {ConvertTarget::txt, "txt", "Plain Text (.txt)"},
    {ConvertTarget::html, "html", "Web Page (.html)"},
    {ConvertTarget::odt, "odt", "OpenDocument (.odt)"},
    {ConvertTarget::webm, "webm", "WebM"},
    {ConvertTarget::webp, "webp", "WebP"},
};

const TargetInfo &infoOf(ConvertTarget target)
{
    return targetTable[int(target)];
}

const QSet<QString> &documentExtensions()
{
    static const QSet<QString> set{"doc", "docx", "rtf", "rtfd", "txt", "text", "html", "htm", "odt",
                                   "webarchive", "wordml", "md", "markdown"};
    return set;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> set{"mp3", "m4a", "m4b", "aac", "wav", "aif", "aiff", "aifc", "caf", "flac",
                                   "alac", "ogg", "oga", "opus", "wma", "ape", "wv", "ac3", "amr"};
    return set;
}

const QSet<QString> &videoExtensions()
{
    static const QSet<QString> set{"mov", "mp4", "m4v", "qt", "3gp", "3g2", "mkv", "webm", "avi",
                                   "flv", "wmv", "mpg", "mpeg", "m2ts", "mts", "ogv", "vob"};
    return set;
}

// What the system's converter reads when the optional ffmpeg is hidden: the formats the
// other platform's converters read, so the offers stay the same everywhere.
const QSet<QString> &basicAudioExtensions()
{
    static const QSet<QString> set{"mp3", "m4a", "m4b", "aac", "wav", "aif", "aiff", "aifc", "caf", "flac",
                                   "alac", "ac3", "amr"};
    return set;
}

const QSet<QString> &basicVideoExtensions()
{
    static const QSet<QString> set{"mov", "mp4", "m4v", "qt", "3gp", "3g2"};
    return set;
}

// Cuts after the last dot of the last path part: "/a.b/Song.MP3" gives "mp3", "x.tar.gz" gives
// "gz" and ".bashrc" gives "bashrc". A name with no dot, a name ending in one, or a path ending in
// a slash gives an empty string.
QString lowerExtension(const QString &path)
{
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 ? name.mid(dot + 1).toLower() : QString();
}

// The order of each list is the order of the offers, since targets() only removes entries.
QList<ConvertTarget> kindTargets(Kind kind)
{
    using T = ConvertTarget;
    switch (kind) {
    case Kind::audio: return {T::mp3, T::m4a, T::wav, T::aiff, T::flac};
    case Kind::video: return {T::mp4, T::mov, T::webm, T::gif, T::m4a, T::mp3, T::wav};
    case Kind::image: return {T::jpg, T::png, T::webp, T::heic, T::tiff, T::pdf};
    case Kind::pdf: return {T::txt, T::rtf, T::docx, T::png, T::jpg};
    case Kind::document: return {T::pdf, T::docx, T::doc, T::rtf, T::txt, T::html, T::odt};
    }
    return {};
}

bool skippedFolder(const QString &path, const std::function<bool(const QString &)> &isFolder)
{
    return isFolder(path) && lowerExtension(path) != QLatin1String("rtfd");
}

} // namespace

QString rawValue(ConvertTarget target)
{
    return QString::fromLatin1(infoOf(target).raw);
}

std::optional<ConvertTarget> targetFromRaw(const QString &raw)
{
    for (const TargetInfo &info : targetTable) {
        if (raw == QLatin1String(info.raw))
            return info.target;
    }
    return std::nullopt;
}

const QList<ConvertTarget> &allTargets()
{
    static const QList<ConvertTarget> all = [] {
        QList<ConvertTarget> list;
        for (const TargetInfo &info : targetTable)
            list.append(info.target);
        return list;
    }();
    return all;
}

QString title(ConvertTarget target, std::optional<Kind> kind)
{
    const QString plain = QString::fromLatin1(infoOf(target).title);
    // An empty kind equals neither value tested here, so a mixed selection gets plain titles. For
    // a video, m4a reads "Audio Only (M4A (AAC))".
    if (kind == Kind::pdf && (target == ConvertTarget::png || target == ConvertTarget::jpg))
        return plain + QStringLiteral(" Images");
    if (kind == Kind::video
        && (target == ConvertTarget::mp3 || target == ConvertTarget::m4a || target == ConvertTarget::wav))
        return QStringLiteral("Audio Only (") + plain + u')';
    return plain;
}

QString canonicalExtension(const QString &extension)
{
    static const QHash<QString, QString> pairs{{"jpeg", "jpg"}, {"tif", "tiff"}, {"htm", "html"}, {"aif", "aiff"},
                                               {"heif", "heic"}, {"text", "txt"}, {"qt", "mov"}};
    return pairs.value(extension, extension);
}

std::optional<Kind> kind(const QString &path)
{
    const QString extension = lowerExtension(path);
    // "ts" is turned away before the MIME lookup, as the extension serves both MPEG transport
    // streams and TypeScript sources.
    if (extension.isEmpty() || extension == QLatin1String("ts"))
        return std::nullopt;
    if (extension == QLatin1String("pdf"))
        return Kind::pdf;
    if (documentExtensions().contains(extension))
        return Kind::document;
    if (audioExtensions().contains(extension))
        return Kind::audio;
    if (videoExtensions().contains(extension))
        return Kind::video;
    static const QMimeDatabase database;
    // The made-up name "x." keeps patterns for whole file names out of the match and leaves the
    // extension alone to decide. The lists above were tried first, so the database settles just
    // what they don't name.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
    if (types.isEmpty())
        return std::nullopt;
    const QMimeType type = types.first();
    if (type.name().startsWith(QLatin1String("audio/")))
        return Kind::audio;
    if (type.name().startsWith(QLatin1String("video/")))
        return Kind::video;
    if (type.name().startsWith(QLatin1String("image/"))) {
        if (type.inherits(QStringLiteral("image/svg+xml")) || type.name() == QLatin1String("image/svg+xml")
            || type.name() == QLatin1String("image/svg+xml-compressed") || extension == QLatin1String("svgz"))
            return std::nullopt;
        return Kind::image;
    }
    return std::nullopt;
}

Tools Tools::found()
{
    // The values go by position, so their order must match the fields of Tools: ffmpeg, lame,
    // heifEnc.
    static const Tools tools{!ConvertTools::ffmpegPath().isEmpty(), !ConvertTools::lamePath().isEmpty(),
                             !ConvertTools::heifEncPath().isEmpty()};
    return tools;
}

QList<ConvertTarget> targets(const QString &path, const Tools &tools)
{
    const std::optional<Kind> fileKind = kind(path);
    if (!fileKind)
        return {};
    const QString extension = lowerExtension(path);
    QList<ConvertTarget> list = kindTargets(*fileKind);
    switch (*fileKind) {
    case Kind::audio:
        if (!tools.ffmpeg && !basicAudioExtensions().contains(extension))
            return {};
        if (!tools.ffmpeg && !tools.lame)
            list.removeAll(ConvertTarget::mp3);
        break;
    case Kind::video:
        if (!tools.ffmpeg && !basicVideoExtensions().contains(extension))
            return {};
        // Without ffmpeg and lame, "clip.mov" goes from mp4, mov, webm, gif, m4a, mp3, wav to mp4,
        // mov, m4a, wav, and the removal of its own format below leaves mp4, m4a, wav.
        if (!tools.ffmpeg) {
            list.removeAll(ConvertTarget::gif);
            list.removeAll(ConvertTarget::webm);
            if (!tools.lame)
                list.removeAll(ConvertTarget::mp3);
        }
        break;
    case Kind::image:
        if (!tools.heifEnc)
            list.removeAll(ConvertTarget::heic);
        break;
    case Kind::pdf:
    case Kind::document:
        break;
    }
    // "photo.jpeg" counts as jpg here, so it is not offered JPEG again; compared as it stands,
    // "jpeg" would not equal the raw value "jpg".
    const QString own = canonicalExtension(extension);
    list.erase(std::remove_if(list.begin(), list.end(), [&](ConvertTarget t) { return rawValue(t) == own; }),
               list.end());
    return list;
}

CommonTargets commonTargets(const QStringList &paths, const std::function<bool(const QString &)> &isFolder,
                            const Tools &tools)
{
    CommonTargets result;
    QSet<int> kinds;
    bool first = true;
    for (const QString &path : paths.mid(0, 500)) {
        if (skippedFolder(path, isFolder))
            continue;
        const QList<ConvertTarget> own = targets(path, tools);
        if (own.isEmpty())
            continue;
        // kind() has a value here, since targets() returns an empty list for a path without one.
        kinds.insert(int(*kind(path)));
        // A flag rather than a test for an empty list: once the intersection has become empty it
        // must stay so, and a later item must not fill it again.
        if (first) {
            result.targets = own;
            first = false;
        } else {
            // Keeps the first item's order. With ffmpeg, "a.mp3" offers m4a, wav, aiff, flac and
            // "b.wav" offers mp3, m4a, aiff, flac, which leaves m4a, aiff, flac.
            result.targets.erase(std::remove_if(result.targets.begin(), result.targets.end(),
                                                [&](ConvertTarget t) { return !own.contains(t); }),
                                 result.targets.end());
        }
    }
    if (kinds.size() == 1)
        result.kind = Kind(*kinds.begin());
    return result;
}

bool canCombineIntoPDF(const QStringList &paths, const std::function<bool(const QString &)> &isFolder)
{
    int count = 0;
    for (const QString &path : paths.mid(0, 500)) {
        if (skippedFolder(path, isFolder))
            continue;
        const std::optional<Kind> k = kind(path);
        if ((k == Kind::image || k == Kind::pdf) && ++count >= 2)
            return true;
    }
    return false;
}

QString pageFileName(const QString &pdfName, int page, int pageCount, ConvertTarget target)
{
    const qsizetype dot = pdfName.lastIndexOf(u'.');
    // The test for a dot past the first character keeps a name such as ".pdf" whole instead of
    // leaving an empty base.
    const QString base = dot > 0 ? pdfName.left(dot) : pdfName;
    // Padding to the width of the page count makes names sort in page order: page 3 of 12 in
    // "Report.pdf" becomes "Report 03.png", while 9 pages need no zero.
    const int digits = int(QString::number(pageCount).size());
    return base + u' ' + QStringLiteral("%1").arg(page, digits, 10, QLatin1Char('0')) + u'.' + rawValue(target);
}

Outcome convert(const QString &source, ConvertTarget target, const QString &output, const CancellationFlag *cancel)
{
    const std::optional<Kind> sourceKind = kind(source);
    if (!sourceKind)
        return {FileOpError{QStringLiteral("Velto can't convert this kind of file")}};
    std::optional<FileOpError> error;
    switch (*sourceKind) {
    case Kind::audio: error = convertAudio(source, output, target, false, cancel); break;
    case Kind::video: error = convertVideo(source, output, target, cancel); break;
    case Kind::image:
        error = target == ConvertTarget::pdf ? combineIntoPDF({source}, output, cancel)
                                             : convertImage(source, output, target, cancel);
        break;
    // Returned as it is, since the result also says whether the output is a folder; the check for
    // a written file below is not applied to PDFs.
    case Kind::pdf: return convertPDF(source, output, target, cancel);
    case Kind::document: error = convertDocument(source, output, target, cancel); break;
    }
    if (error)
        return {error};
    struct stat info;
    // A tool can exit with 0 and still write nothing, so success needs an entry at the output
    // path. lstat looks at the entry itself, and its size is not judged.
    if (::lstat(FileNames::toKernel(output).constData(), &info) != 0)
        return {FileOpError{QStringLiteral("the converter didn't produce a file")}};
    return {};
}

} // namespace Converter
