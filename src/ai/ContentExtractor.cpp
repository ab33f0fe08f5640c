#include "ai/ContentExtractor.h"

#include "ai/CharacterLimit.h"
#include "ai/PrivacyFilter.h"
#include "ai/ReadableFile.h"
#include "ai/TextRecognizer.h"
#include "convert/DocumentText.h"
#include "core/BoundedWork.h"
#include "core/FileFacts.h"
#include "core/ImageReading.h"
#include "core/WorkPools.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrentRun>
#include <QPromise>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ContentExtractor;

const QStringList richDocumentExtensions{QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("rtf"),
                                         QStringLiteral("rtfd"), QStringLiteral("odt"),  QStringLiteral("html"),
                                         QStringLiteral("htm"),  QStringLiteral("webarchive"),
                                         QStringLiteral("wordml")};
const QStringList packageFormatExtensions{QStringLiteral("pages"), QStringLiteral("key"), QStringLiteral("numbers")};

Unsupported unsupported(const char *message) { return {QString::fromUtf8(message)}; }

// The type the file's name says, or none when it says nothing (no extension, or one no
// type claims). The contents are not read: a text file named photo.jpg is an image here,
// and then fails as one.
std::optional<QMimeType> typeByName(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeTypeNameForFileName(QFileInfo(path).fileName()));
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

bool isImage(const std::optional<QMimeType> &type)
{
    return type && type->name().startsWith(QLatin1String("image/"));
}

bool isPDF(const std::optional<QMimeType> &type)
{
    return type && type->inherits(QStringLiteral("application/pdf"));
}

// `text` cut to `limit` characters, flagged when something was cut.
Text cut(const QString &text, int limit)
{
    if (!exceedsCharacters(text, limit))
        return {text, false};
    return {firstCharacters(text, limit), true};
}

Unsupported unsupportedFor(ReadableFile::Problem problem)
{
    switch (problem) {
    case ReadableFile::Problem::notFound: return unsupported("File not found");
    case ReadableFile::Problem::notRegular: return unsupported("Not a regular file");
    case ReadableFile::Problem::cannotOpen:
    case ReadableFile::Problem::refused: break;
    }
    return unsupported("Can't open file (permissions?)");
}

// A text that holds a private key or a credential is refused like the key file itself,
// whatever it came from (a PDF, a document, a scan, text past the judged head).
Result checked(Text text)
{
    if (holdsSecret(text.text))
        return Refused{refusalMessage()};
    return text;
}

Result extractPDF(const ReadableFile &file, int limit, const CancellationFlag *cancel)
{
    QPdfDocument document;
    if (document.load(file.readerPath()) != QPdfDocument::Error::None)
        return unsupported("Could not open PDF");
    QString collected;
    for (int page = 0; page < document.pageCount(); ++page) {
        if (isCancelled(cancel))
            return unsupported("Cancelled");
        const QString text = document.getAllText(page).text();
        if (!text.trimmed().isEmpty())
            collected += QStringLiteral("\n--- page %1 ---\n").arg(page + 1) + text;
        if (exceedsCharacters(collected, limit))
            break;
    }
    if (!collected.trimmed().isEmpty())
        return cut(collected, limit);
    // No text layer: a scan. Recognition already cuts to the limit.
    const std::optional<QString> recognized = TextRecognizer::ocrPDF(file.readerPath(), limit, maxRecognizedPages, cancel);
    if (isCancelled(cancel))
        return unsupported("Cancelled");
    if (!recognized || recognized->trimmed().isEmpty())
        return unsupported("PDF has no text layer (scanned?)");
    return Text{*recognized, false};
}

// The document's text through LibreOffice, which is given a private copy under a plain name
// ("document.<extension>"): it reads by name, and the name asked for may not be UTF-8 or
// may since lead elsewhere. Nothing when the copy or the conversion fails.
std::optional<QString> richDocumentText(const ReadableFile &file, const QString &extension, qint64 maxBytes,
                                        const CancellationFlag *cancel)
{
    constexpr qint64 maxCopiedBytes = 256 * 1024 * 1024;
    if (file.size() > maxCopiedBytes)
        return std::nullopt;
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString copy = folder.filePath(QStringLiteral("document.") + extension);
    const Descriptor target(::open(FileNames::toKernel(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.get() < 0)
        return std::nullopt;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (off_t at = 0;;) {
        if (isCancelled(cancel))
            return std::nullopt;
        const ssize_t n = ::pread(file.descriptor(), chunk.data(), size_t(chunk.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (::write(target.get(), chunk.constData(), size_t(n)) != n)
            return std::nullopt;
        at += n;
        if (at > maxCopiedBytes)
            return std::nullopt;
    }
    return loadDocumentText(copy, maxBytes, cancel);
}

// The plain file's first bytes as text, or why not. The bytes judged when it was opened
// are not read again.
Result readPlainFile(const ReadableFile &file, const std::optional<QMimeType> &type, const QString &path, int limit)
{
    const qint64 fileSize = file.size();
    const qint64 cap = qMax<qint64>(binaryProbeBytes, 4 * qint64(limit));
    QByteArray data = file.head().left(cap);
    qint64 got = data.size();
    const qint64 wanted = qMin(cap, qMax<qint64>(fileSize, binaryProbeBytes));
    if (got < wanted && got == file.head().size()) {
        data.resize(wanted);
        while (got < data.size()) {
            const ssize_t n = ::pread(file.descriptor(), data.data() + got, size_t(data.size() - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // an error counts as the end of what could be read
            got += n;
        }
        data.truncate(got);
    }
    if (data.isEmpty() && fileSize > 0)
        return unsupported("Couldn't read file");
    if (!isTextLike(type) && data.left(binaryProbeBytes).contains('\0')) {
        const QString kind = type ? type->comment() : QFileInfo(path).suffix();
        return Unsupported{QStringLiteral("Binary file (%1)").arg(kind)};
    }
    Text text = cut(QString::fromUtf8(data), limit);
    // Four bytes a character are not always enough (a flag is eight): a file that goes on
    // past the bytes read was cut even when its decoded start fits the limit.
    text.truncated = text.truncated || (got == cap && fileSize > cap);
    return text;
}

} // namespace

QString ContentExtractor::refusalMessage()
{
    return QStringLiteral("Velto never sends keys, credentials or secret files to the AI.");
}

bool ContentExtractor::isTextLike(const std::optional<QMimeType> &type)
{
    if (!type)
        return false;
    // Source code types derive from text/plain here. The MIME database knows no property
    // list type: an XML .plist has no zero bytes and reads as text anyway.
    for (const char *base : {"text/plain", "application/json", "application/xml"}) {
        if (type->inherits(QLatin1String(base)))
            return true;
    }
    return false;
}

std::optional<QByteArray> ContentExtractor::jpegThumbnail(int fd, int pixels, const QByteArray &formatHint)
{
    // What an SVG links to is another file, never judged here: it is left out.
    const std::optional<QImage> image = readScaledImage(fd, pixels, LinkedImages::leftOut, formatHint);
    if (!image)
        return std::nullopt;
    QImage flat(image->size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, *image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(flat) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ContentExtractor::jpegThumbnail(const QString &path, int pixels)
{
    const Descriptor file(::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return jpegThumbnail(file.get(), pixels, QFileInfo(path).suffix().toLower().toLatin1());
}

ContentExtractor::Result ContentExtractor::extract(const QString &path, int requestedLimit, const CancellationFlag *cancel)
{
    const int limit = qMax(1, requestedLimit);
    if (isPrivateResolvingSymlinks(path))
        return Refused{refusalMessage()};

    struct stat facts = {};
    if (::stat(FileNames::toKernel(path).constData(), &facts) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return unsupported("File not found");
    const std::optional<QMimeType> type = typeByName(path);
    const QString extension = QFileInfo(path).suffix().toLower();

    QString documentPath = path;
    if (S_ISDIR(facts.st_mode)) {
        if (extension != QLatin1String("rtfd"))
            return unsupported("This is a folder; list it instead.");
        documentPath = path + QStringLiteral("/TXT.rtf"); // where a rich-text package keeps its text
    }
    // Every reader below reads this one open file: a regular file (nothing waits on a FIFO or
    // a device), judged by where it really lies and by what it begins with.
    auto opened = ReadableFile::open(documentPath);
    if (const auto *problem = std::get_if<ReadableFile::Problem>(&opened))
        return *problem == ReadableFile::Problem::refused ? Result(Refused{refusalMessage()}) : unsupportedFor(*problem);
    const ReadableFile &file = std::get<ReadableFile>(opened);
    // Opening may have waited long (a slow disk): a stopped reader starts no reading.
    if (isCancelled(cancel))
        return unsupported("Cancelled");

    if (isImage(type)) {
        if (std::optional<QByteArray> jpeg = jpegThumbnail(file.descriptor(), visionPixels, extension.toLatin1()))
            return Image{*jpeg, QStringLiteral("image/jpeg")};
        return unsupported("Could not decode image");
    }
    if (isPDF(type)) {
        Result result = extractPDF(file, limit, cancel);
        if (auto *text = std::get_if<Text>(&result))
            return checked(std::move(*text));
        return result;
    }
    if (richDocumentExtensions.contains(extension)) {
        const QString copyExtension = S_ISDIR(facts.st_mode) ? QStringLiteral("rtf") : extension;
        // Four bytes a character, as for plain files, so a long document is not read back whole.
        if (const std::optional<QString> text = richDocumentText(file, copyExtension, 4 * qint64(limit) + 4, cancel))
            return checked(cut(*text, limit));
        if (isCancelled(cancel))
            return unsupported("Cancelled");
    }
    if (packageFormatExtensions.contains(extension))
        return unsupported("iWork files are packages; export to PDF/DOCX to read them.");
    if (isCancelled(cancel))
        return unsupported("Cancelled");
    Result result = readPlainFile(file, type, path, limit);
    if (auto *text = std::get_if<Text>(&result))
        return checked(std::move(*text));
    return result;
}

std::optional<QString> ContentExtractor::searchableText(const QString &path, int limit, const CancellationFlag *cancel)
{
    const std::optional<QMimeType> type = typeByName(path);
    if (!isPDF(type) && !isImage(type))
        return std::nullopt;
    const auto opened = ReadableFile::open(path);
    const auto *file = std::get_if<ReadableFile>(&opened);
    if (!file)
        return std::nullopt;
    if (isImage(type))
        return TextRecognizer::imageText(file->readerPath(), recognitionPixels, cancel);
    QPdfDocument document;
    if (document.load(file->readerPath()) == QPdfDocument::Error::None) {
        QString collected;
        for (int page = 0; page < document.pageCount() && !isCancelled(cancel); ++page) {
            collected += QLatin1Char('\n') + document.getAllText(page).text();
            if (exceedsCharacters(collected, limit - 1))
                break; // at least `limit` characters
        }
        if (isCancelled(cancel))
            return std::nullopt;
        if (!collected.trimmed().isEmpty())
            return firstCharacters(collected, qMax(0, limit));
    }
    return TextRecognizer::ocrPDF(file->readerPath(), limit, maxRecognizedPages, cancel);
}

bool ContentExtractor::canExtract(const QString &path)
{
    const std::optional<QMimeType> type = typeByName(path);
    return (isImage(type) || isPDF(type)) && !isPrivatePath(path);
}

QThreadPool &ContentExtractor::pool()
{
    static QThreadPool *made = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        addWorkPool(pool);
        // Work still running at exit would outlive the globals it uses. Callers cancel their
        // work when they go, so what is left stops at its next page or read.
        qAddPostRoutine([] {
            ContentExtractor::pool().clear();
            ContentExtractor::pool().waitForDone(5000);
        });
        return pool;
    }();
    return *made;
}

QFuture<ContentExtractor::Result> ContentExtractor::extractInBackground(const QString &path, int limit, int timeLimitMs)
{
    return QtConcurrent::run(&pool(), [path, limit, timeLimitMs](QPromise<Result> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        const std::optional<Result> result = runWithin<Result>(
            timeLimitMs, &flag, [path, limit](const CancellationFlag &stop) { return extract(path, limit, &stop); },
            QFuture<void>(promise.future()));
        if (result)
            promise.addResult(*result);
        else if (!flag.isCancelled())
            promise.addResult(Result(unsupported("Reading the file took too long")));
    });
}

QFuture<std::optional<QString>> ContentExtractor::searchableTextInBackground(const QString &path, int limit,
                                                                             int timeLimitMs)
{
    return QtConcurrent::run(&pool(), [path, limit, timeLimitMs](QPromise<std::optional<QString>> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        const std::optional<std::optional<QString>> text = runWithin<std::optional<QString>>(
            timeLimitMs, &flag, [path, limit](const CancellationFlag &stop) { return searchableText(path, limit, &stop); },
            QFuture<void>(promise.future()));
        if (!flag.isCancelled())
            promise.addResult(text.value_or(std::nullopt));
    });
}
