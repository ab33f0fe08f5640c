/*
 * Turns a path into what the preview shows in two steps. describe classifies the item from stat,
 * its name and its first bytes; complete then reads contents according to the kind it found. Both
 * fill the same PreviewData, and a failure is left in its `problem` field rather than thrown. load
 * runs the two steps in a row, while start runs them on a pool thread and can publish the
 * description before the contents are ready.
 */
#include "core/PreviewContent.h"

#include "core/FileFacts.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "core/ImageReading.h"
#include "core/MediaSource.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QStringDecoder>
#include <QtConcurrentRun>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PreviewContent {

namespace {

// Enough of the start of a file for the content sniffing of the MIME database.
constexpr qint64 sniffBytes = 4096;

// The suffix counts as well as the type, so "NOTES.MD" is Markdown even where the MIME database
// gives it some other text type.
bool isMarkdown(const QMimeType &type, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return type.inherits(QStringLiteral("text/markdown")) || suffix == QLatin1String("md")
        || suffix == QLatin1String("markdown");
}

// The order of the tests decides. Markdown types inherit text/plain, so Markdown is asked before
// text. SVG is XML, which is text as well, so the image prefix has to win before either of them.
PreviewKind kindOf(const QMimeType &type, const QString &path)
{
    const QString name = type.name();
    if (type.inherits(QStringLiteral("application/pdf")))
        return PreviewKind::pdf;
    if (name.startsWith(QLatin1String("image/")))
        return PreviewKind::image;
    if (name.startsWith(QLatin1String("audio/")))
        return PreviewKind::audio;
    if (name.startsWith(QLatin1String("video/")))
        return PreviewKind::video;
    if (isMarkdown(type, path))
        return PreviewKind::markdown;
    if (type.inherits(QStringLiteral("text/plain")))
        return PreviewKind::text;
    return PreviewKind::other;
}

QString couldNotRead(const QString &path)
{
    return QStringLiteral("“%1” couldn't be read.").arg(itemName(path));
}

void loadText(PreviewData &data)
{
    bool truncated = false;
    const std::optional<QByteArray> head = readHead(data.path, textLimit, &truncated);
    if (!head) {
        data.problem = couldNotRead(data.path);
        return;
    }
    // The whole head is looked at, not just its first block. UTF-16 text ends here too, as its
    // ASCII characters each carry a NUL. `problem` stays empty: the item simply has no text to
    // show.
    if (head->contains('\0')) {
        // A NUL byte: a binary file whose name or first bytes looked like text.
        data.kind = PreviewKind::other;
        return;
    }
    // A multi-byte character cut by the limit becomes one replacement character at the end.
    QStringDecoder decoder(QStringDecoder::Utf8);
    data.text = decoder.decode(*head);
    data.textTruncated = truncated;
}

void loadPdf(PreviewData &data, const PreviewRequest &request)
{
    // The PDF reader takes a path through Qt's own name encoding, which would reach another
    // file for a name that is not UTF-8.
    if (FileNames::hasEscapedBytes(data.path)) {
        data.problem = couldNotRead(data.path);
        return;
    }
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(data.path);
    if (error == QPdfDocument::Error::IncorrectPassword) {
        data.problem = QStringLiteral("“%1” is protected with a password.").arg(itemName(data.path));
        return;
    }
    if (error != QPdfDocument::Error::None || document.pageCount() < 1) {
        data.problem = couldNotRead(data.path);
        return;
    }
    // std::clamp needs an upper bound not below the lower one, which the page count check above
    // ensures. For a document of 3 pages, a request for page 9 draws page 2.
    data.pageCount = document.pageCount();
    data.page = std::clamp(request.page, 0, data.pageCount - 1);
    const QSizeF points = document.pagePointSize(data.page);
    // Without a width and a height there is no aspect ratio to scale by.
    if (points.isEmpty()) {
        data.problem = couldNotRead(data.path);
        return;
    }
    // The page is fitted into a square of request.pixels: 612 by 792 points at 1600 becomes 1236
    // by 1600. A very narrow page could round to a width of 0, so each side is kept at 1 or more.
    const QSize size = points.scaled(request.pixels, request.pixels, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    if (std::optional<QImage> page = renderPdfPage(document, data.page, size))
        data.image = std::move(*page);
    else
        data.problem = couldNotRead(data.path);
}

} // namespace

// The type and size are taken from the open descriptor, not from the path, so they belong to the
// very file that is read even if the path is replaced meanwhile.
std::optional<QByteArray> readHead(const QString &path, qint64 limit, bool *truncated)
{
    if (truncated)
        *truncated = false;
    Descriptor fd(::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat facts;
    if (!fd.isOpen() || ::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return std::nullopt;
    QByteArray head;
    // The buffer is the smaller of the limit and the file's size: a file of 100 bytes read with a
    // limit of 4096 gets 100. An empty file gives an empty array, not a failure.
    head.resize(qsizetype(std::min<qint64>(limit, std::max<qint64>(facts.st_size, 0))));
    qint64 filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + filled, size_t(head.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // The file became shorter after fstat; the truncate below drops the part of the buffer
        // that was not filled.
        if (got == 0)
            break;
        filled += got;
    }
    head.truncate(qsizetype(filled));
    // One more byte is asked for instead of comparing sizes, so a file that grew since fstat
    // counts as truncated. An error here counts as nothing more to read.
    if (truncated) {
        char probe = 0;
        ssize_t more;
        do
            more = ::read(fd.get(), &probe, 1);
        while (more < 0 && errno == EINTR);
        *truncated = more > 0;
    }
    return head;
}

PreviewData describe(const QString &path)
{
    PreviewData data;
    data.path = path;
    struct stat facts;
    if (::stat(FileNames::toKernel(path).constData(), &facts) != 0) {
        data.typeName = QStringLiteral("Item");
        data.problem = couldNotRead(path);
        return data;
    }
    static thread_local QMimeDatabase database;
    if (S_ISDIR(facts.st_mode) && !isPackageName(itemName(path))) {
        data.kind = PreviewKind::folder;
        data.typeName = QStringLiteral("Folder");
        return data;
    }
    // A package is named by its extension and keeps the kind `other` and no size, so complete
    // reads nothing of it.
    if (S_ISDIR(facts.st_mode)) {
        data.typeName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
        return data;
    }
    // Matching by extension alone leaves a FIFO, socket or device unopened.
    if (!S_ISREG(facts.st_mode)) {
        data.typeName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
        return data;
    }
    data.size = qint64(facts.st_size);
    // A file that cannot be read is still typed, by its name with an empty head. The failure is
    // reported later, when complete tries to read the contents.
    const QByteArray head = readHead(path, sniffBytes).value_or(QByteArray());
    const QMimeType type = database.mimeTypeForFileNameAndData(path, head);
    data.typeName = type.comment();
    data.kind = kindOf(type, path);
    return data;
}

namespace {

// Reads what the described item shows.
void complete(PreviewData &data, const PreviewRequest &request, const CancellationFlag &flag)
{
    // describe already failed; reading on could replace its message.
    if (!data.problem.isEmpty())
        return;
    switch (data.kind) {
    case PreviewKind::image: {
        // The exact name, whatever its bytes; a regular file only; an SVG without what it links to
        // outside regular files.
        std::optional<QImage> image = readScaledImage(data.path, request.pixels, LinkedImages::embedded);
        if (image)
            data.image = std::move(*image);
        else
            data.problem = couldNotRead(data.path);
        break;
    }
    case PreviewKind::pdf:
        loadPdf(data, request);
        break;
    case PreviewKind::text:
    case PreviewKind::markdown:
        loadText(data);
        break;
    case PreviewKind::audio:
    case PreviewKind::video: {
        // Opened and checked here, so the player on the main thread never opens anything.
        MediaSource source = MediaSources::open(data.path);
        if (!source.isOpen()) {
            data.problem = source.problem;
            break;
        }
        data.media = std::move(source.file);
        // A still for the player to stand on until Play; a video without one is no failure.
        if (data.kind == PreviewKind::video) {
            if (std::optional<QImage> frame = IconCache::makeThumbnail(data.path, request.pixels))
                data.image = std::move(*frame);
        }
        break;
    }
    case PreviewKind::folder:
        data.folder = folderStats(data.path, flag, folderEntryLimit, folderTimeLimit);
        break;
    case PreviewKind::other:
        break;
    }
}

} // namespace

PreviewData load(const PreviewRequest &request, const CancellationFlag &flag)
{
    PreviewData data = describe(request.path);
    complete(data, request, flag);
    return data;
}

QFuture<PreviewData> start(const PreviewRequest &request)
{
    return QtConcurrent::run([request](QPromise<PreviewData> &promise) {
        CancellationFlag flag;
        // Ties the flag to the future handed to the caller, so cancelling that future reaches
        // folderStats inside complete.
        flag.follow(QFuture<void>(promise.future()));
        PreviewData data = describe(request.path);
        const bool folder = data.kind == PreviewKind::folder && data.problem.isEmpty();
        // A folder's name and icon show at once; its count may take a while.
        if (folder)
            promise.addResult(data);
        complete(data, request, flag);
        // A cancelled load adds no final result, as its folder counts would be partial. The index
        // is 1 for a folder because its description took 0; other kinds have this one result, at
        // 0.
        if (!flag.isCancelled())
            promise.addResult(std::move(data), folder ? 1 : 0);
    });
}

QString folderSummary(const FolderStats &stats)
{
    // Files and folders are counted together: 8 files and 4 folders read as 12 items.
    const qint64 count = stats.files + stats.folders;
    const QString number = userLocale().toString(count);
    QString items = count == 1 ? QStringLiteral("1 item") : number + QStringLiteral(" items");
    if (stats.truncated)
        items = QStringLiteral("More than ") + number + QStringLiteral(" items");
    return items + QStringLiteral(", ") + byteFormatter().string(stats.bytes);
}

} // namespace PreviewContent
