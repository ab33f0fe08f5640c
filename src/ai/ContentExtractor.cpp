#include "ai/ContentExtractor.h"

#include "ai/CharacterLimit.h"
#include "ai/PrivacyFilter.h"
#include "ai/TextRecognizer.h"
#include "convert/DocumentText.h"
#include "core/FileFacts.h"
#include "core/ImageReading.h"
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
#include <QThreadPool>
#include <QtConcurrent>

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

// Where an open descriptor really is, as the kernel names it.
QString openedPath(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

Result extractPDF(const QString &path, int limit, const CancellationFlag *cancel)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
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
    const std::optional<QString> recognized = TextRecognizer::ocrPDF(path, limit, maxRecognizedPages, cancel);
    if (isCancelled(cancel))
        return unsupported("Cancelled");
    if (!recognized || recognized->trimmed().isEmpty())
        return unsupported("PDF has no text layer (scanned?)");
    return Text{*recognized, false};
}

// The plain file's first bytes as text, or why not. `fd` is open on a regular file.
Result readPlainFile(int fd, qint64 fileSize, const std::optional<QMimeType> &type, const QString &path, int limit)
{
    const qint64 cap = qMax<qint64>(binaryProbeBytes, 4 * qint64(limit));
    QByteArray data(qMin(cap, qMax<qint64>(fileSize, binaryProbeBytes)), Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // an error counts as the end of what could be read
        got += n;
    }
    data.truncate(got);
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

std::optional<QByteArray> ContentExtractor::jpegThumbnail(const QString &path, int pixels)
{
    const std::optional<QImage> image = readScaledImage(path, pixels);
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

ContentExtractor::Result ContentExtractor::extract(const QString &path, int requestedLimit, const CancellationFlag *cancel)
{
    const int limit = qMax(1, requestedLimit);
    if (isPrivateResolvingSymlinks(path))
        return Refused{refusalMessage()};

    const QByteArray encoded = FileNames::toKernel(path);
    struct stat facts = {};
    const bool known = ::stat(encoded.constData(), &facts) == 0;
    if (!known && (errno == ENOENT || errno == ENOTDIR))
        return unsupported("File not found");
    const std::optional<QMimeType> type = typeByName(path);
    const QString extension = QFileInfo(path).suffix().toLower();

    QString documentPath = path;
    if (known && S_ISDIR(facts.st_mode)) {
        if (extension != QLatin1String("rtfd"))
            return unsupported("This is a folder; list it instead.");
        documentPath = path + QStringLiteral("/TXT.rtf"); // where a rich-text package keeps its text
    }
    if (isImage(type)) {
        if (std::optional<QByteArray> jpeg = jpegThumbnail(path, visionPixels))
            return Image{*jpeg, QStringLiteral("image/jpeg")};
        return unsupported("Could not decode image");
    }
    if (isPDF(type))
        return extractPDF(path, limit, cancel);
    if (richDocumentExtensions.contains(extension)) {
        // Four bytes a character, as for plain files, so a long document is not read back whole.
        if (const std::optional<QString> text = loadDocumentText(documentPath, 4 * qint64(limit) + 4, cancel))
            return cut(*text, limit);
        if (isCancelled(cancel))
            return unsupported("Cancelled");
    }
    if (packageFormatExtensions.contains(extension))
        return unsupported("iWork files are packages; export to PDF/DOCX to read them.");
    if (!known || !S_ISREG(facts.st_mode))
        return unsupported("Not a regular file");

    // Non-blocking, so a file swapped for a FIFO since the check above cannot hang the read.
    const Descriptor file(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return unsupported("Can't open file (permissions?)");
    struct stat opened = {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return unsupported("Not a regular file");
    // The same rule for what was opened: a link changed after the check leads nowhere private.
    const QString where = openedPath(file.get());
    if (!where.isEmpty() && isPrivatePath(where))
        return Refused{refusalMessage()};
    return readPlainFile(file.get(), opened.st_size, type, path, limit);
}

std::optional<QString> ContentExtractor::searchableText(const QString &path, int limit, const CancellationFlag *cancel)
{
    if (isPrivateResolvingSymlinks(path))
        return std::nullopt;
    const std::optional<QMimeType> type = typeByName(path);
    if (isPDF(type)) {
        QPdfDocument document;
        if (document.load(path) == QPdfDocument::Error::None) {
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
        return TextRecognizer::ocrPDF(path, limit, maxRecognizedPages, cancel);
    }
    if (isImage(type))
        return TextRecognizer::imageText(path, recognitionPixels, cancel);
    return std::nullopt;
}

bool ContentExtractor::canExtract(const QString &path)
{
    const std::optional<QMimeType> type = typeByName(path);
    return (isImage(type) || isPDF(type)) && !isPrivateResolvingSymlinks(path);
}

QThreadPool &ContentExtractor::pool()
{
    static QThreadPool *made = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(2);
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

QFuture<ContentExtractor::Result> ContentExtractor::extractInBackground(const QString &path, int limit)
{
    return QtConcurrent::run(&pool(), [path, limit](QPromise<Result> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(extract(path, limit, &flag));
    });
}

QFuture<std::optional<QString>> ContentExtractor::searchableTextInBackground(const QString &path, int limit)
{
    return QtConcurrent::run(&pool(), [path, limit](QPromise<std::optional<QString>> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(searchableText(path, limit, &flag));
    });
}
