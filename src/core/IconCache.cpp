#include "core/IconCache.h"

#include "core/FileFacts.h"
#include "core/FileItem.h"
#include "core/FutureResult.h"
#include "core/ImageReading.h"
#include "core/MediaSource.h"
#include "core/WorkPools.h"
#include "platform/FileNames.h"
#include "platform/IconTheme.h"
#include "platform/OwnFiles.h"
#include "platform/ProcessRunner.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrentRun>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QIcon folderIcon()
{
    return IconTheme::icon({QStringLiteral("folder"), QStringLiteral("inode-directory")});
}

QIcon dataIcon()
{
    return IconTheme::icon({QStringLiteral("application-x-generic"), QStringLiteral("text-x-generic")});
}

// The MIME type of the file itself: content is read where the name is not enough.
// Any thread (QMimeDatabase is thread-safe).
QString mimeTypeNameOf(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

std::optional<QImage> pdfFirstPage(const QString &path, int pixels)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::nullopt;
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty())
        return std::nullopt;
    return renderPdfPage(document, 0, points.scaled(pixels, pixels, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1)));
}

bool hasGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// The first lines of a text file on a white page (the shape of a sheet of paper), drawn
// small in a fixed-width font, so a thumbnail shows what the file begins with. Reads at most
// 8 KiB of it. Nothing without a GUI application (fonts need one).
std::optional<QImage> textPage(const QString &path, int pixels)
{
    if (!hasGui())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(8192);
    if (head.isEmpty() || head.contains('\0'))
        return std::nullopt;
    QString text = QString::fromUtf8(head);
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    const QStringList lines = text.split(QLatin1Char('\n'));

    const QSize page(std::max(1, int(std::lround(pixels * 0.77))), pixels);
    QImage image(page, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0xd0, 0xd0, 0xd0));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // About twenty-five lines on the page; at small sizes the lines read as texture, as on
    // a printed page seen from afar.
    font.setPixelSize(std::max(5, pixels / 25));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int margin = std::max(2, pixels / 16);
    painter.setClipRect(margin, margin, page.width() - 2 * margin, page.height() - 2 * margin);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    int y = margin + QFontMetrics(font).ascent();
    for (const QString &line : lines) {
        if (y > page.height() - margin)
            break;
        painter.drawText(margin, y, line.left(200));
        y += lineHeight;
    }
    painter.end();
    return image;
}

// One frame of a video, about a second in (the very first frame is often black), at most
// `pixels` on its longer side: decoded by ffmpeg in a child process, 20 s at most. The file
// is named with the file: protocol and only that protocol is allowed, so a crafted file
// cannot make ffmpeg reach the network or other files.
std::optional<QImage> videoFrame(const QString &path, int pixels)
{
    const QString ffmpeg = findTool(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return std::nullopt;
    // A playlist named like a video would have ffmpeg open its segments, perhaps a FIFO
    // that holds it until the time-out.
    if (!MediaSources::open(path).isOpen())
        return std::nullopt;
    const QString scale = QStringLiteral("scale=w=%1:h=%1:force_original_aspect_ratio=decrease").arg(pixels);
    for (const QString &start : {QStringLiteral("1"), QStringLiteral("0")}) {
        ProcessRequest request;
        request.program = ffmpeg;
        request.arguments = {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                             QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
                             QStringLiteral("-ss"), start, QStringLiteral("-i"), QStringLiteral("file:") + path,
                             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), scale,
                             QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                             QStringLiteral("png"), QStringLiteral("-")};
        request.timeoutMs = 20000;
        const ProcessResult result = runProcess(request);
        if (!result.ok())
            return std::nullopt;
        QImage frame;
        // A start past the end of a short video gives no frame: try its beginning.
        if (!result.output.isEmpty() && frame.loadFromData(result.output, "PNG"))
            return frame;
    }
    return std::nullopt;
}

double screenScale()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    }
    return 2.0;
}

} // namespace

IconCache &IconCache::shared()
{
    static IconCache *cache = [] {
        auto *made = new IconCache(PlaceEnvironment::system());
        // Gone with the application object, while its event loop still exists.
        qAddPostRoutine([] { delete &IconCache::shared(); });
        return made;
    }();
    return *cache;
}

IconCache::IconCache(PlaceEnvironment env, QObject *parent)
    : QObject(parent)
    , m_env(std::move(env))
{
    m_thumbs.setMaxCost(256 * 1024); // 256 MiB of thumbnails
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::LowPriority);
    addWorkPool(&m_pool);
}

IconCache::~IconCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QIcon IconCache::iconForMimeType(const QMimeType &type)
{
    if (type.name() == QLatin1String("inode/directory"))
        return folderIcon();
    QIcon icon = IconTheme::icon({type.iconName(), type.genericIconName()});
    return icon.isNull() ? dataIcon() : icon;
}

QIcon IconCache::iconForContentType(const QString &mimeName)
{
    const auto hit = m_typeIcons.constFind(mimeName);
    if (hit != m_typeIcons.constEnd())
        return *hit;
    return *m_typeIcons.insert(mimeName, iconForMimeType(QMimeDatabase().mimeTypeForName(mimeName)));
}

QIcon IconCache::icon(const QString &path)
{
    const auto hit = m_icons.constFind(path);
    if (hit != m_icons.constEnd())
        return *hit;
    // The guess is cached per name pattern: a name without an extension would otherwise make
    // Qt compile every wildcard glob of the MIME database again, on the main thread.
    return iconFor(path, mimeTypeNameForFileName(QFileInfo(path).fileName()));
}

QIcon IconCache::icon(const FileItem &item)
{
    const QString path = item.path();
    if (item.isDirectory && !item.isPackage)
        return icon(path, true);
    const auto hit = m_icons.constFind(path);
    if (hit != m_icons.constEnd())
        return *hit;
    // Links and special files are shown by the name they carry, as a path is.
    const std::optional<QString> &listed = item.contentType();
    if (item.isSymlink || !listed || listed->startsWith(QLatin1String("inode/")))
        return iconFor(path, mimeTypeNameForFileName(item.name));
    return iconFor(path, *listed);
}

QIcon IconCache::iconFor(const QString &path, const QString &typeByName)
{
    const QString clean = QDir::cleanPath(path);
    const MountTable table = m_env.mounts();
    if (table.volumeRootOf(clean) == QLatin1String("/") && !table.isOnNetworkFileSystem(clean)) {
        // On the main thread the name decides; a name that says nothing waits for the
        // background job below, which reads the contents.
        if (path == m_env.home || typeByName != QLatin1String("application/octet-stream")) {
            const QIcon made = path == m_env.home
                ? IconTheme::icon({QStringLiteral("user-home"), QStringLiteral("folder")})
                : iconForContentType(typeByName);
            m_icons.insert(path, made);
            return made;
        }
    }

    if (!m_pending.contains(path)) {
        m_pending.insert(path);
        onFutureResult(this, QtConcurrent::run(&m_pool, [path] { return mimeTypeNameOf(path); }), [this, path](const QString &mimeName) {
            m_icons.insert(path, iconForContentType(mimeName));
            m_pending.remove(path);
            Q_EMIT iconReady(path);
        });
    }
    return placeholderIcon(path);
}

QIcon IconCache::icon(const QString &path, bool isFolder)
{
    if (!isFolder)
        return icon(path);
    const auto hit = m_icons.constFind(path);
    if (hit != m_icons.constEnd())
        return *hit;
    if (path == m_env.home)
        return IconTheme::icon({QStringLiteral("user-home"), QStringLiteral("folder")});
    const QString clean = QDir::cleanPath(path);
    const MountTable table = m_env.mounts();
    // A drive's or share's root keeps its own icon, made as before.
    if (table.isVolumeRoot(clean))
        return icon(path);
    return iconForContentType(QStringLiteral("inode/directory"));
}

QIcon IconCache::placeholderIcon(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    const MountTable table = m_env.mounts();
    if (table.isVolumeRoot(clean)) {
        return table.isNetworkVolume(clean)
            ? IconTheme::icon({QStringLiteral("folder-remote"), QStringLiteral("network-server"), QStringLiteral("drive-harddisk")})
            : IconTheme::icon({QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")});
    }
    const QString name = QFileInfo(clean).fileName();
    if (!QFileInfo(name).suffix().isEmpty() && !path.endsWith(QLatin1Char('/'))) {
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
        return types.isEmpty() ? dataIcon() : iconForMimeType(types.first());
    }
    return path.endsWith(QLatin1Char('/')) ? folderIcon() : dataIcon();
}

QString IconCache::thumbnailKey(const QString &path, double size)
{
    const double whole = std::isfinite(size) ? std::trunc(size) : 0.0;
    return path + QLatin1Char('#') + QString::number(qint64(whole));
}

namespace {

std::optional<qint64> msecsOf(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return std::nullopt;
    return time->toMSecsSinceEpoch();
}

// The file's modification time now, read on the worker before its contents.
std::optional<qint64> modifiedNow(const QString &path)
{
    struct stat facts;
    if (::stat(FileNames::toKernel(path).constData(), &facts) != 0)
        return std::nullopt;
    return qint64(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
}

} // namespace

std::optional<QImage> IconCache::cachedThumbnail(const QString &path, double size,
                                                 const std::optional<QDateTime> &modified)
{
    const QString key = thumbnailKey(path, size);
    const Thumb *thumb = m_thumbs.object(key);
    if (!thumb)
        return std::nullopt;
    const std::optional<qint64> wanted = msecsOf(modified);
    if (wanted && thumb->modified != wanted) {
        m_thumbs.remove(key);
        return std::nullopt;
    }
    return thumb->image;
}

void IconCache::thumbnail(const QString &path, double size, QObject *context, ThumbnailDone done)
{
    thumbnail(path, size, std::nullopt, context, std::move(done));
}

void IconCache::thumbnail(const QString &path, double size, const std::optional<QDateTime> &modified,
                          QObject *context, ThumbnailDone done)
{
    if (!done)
        return;
    const QString key = thumbnailKey(path, size);
    if (std::optional<QImage> image = cachedThumbnail(path, size, modified)) {
        done(*image);
        return;
    }
    if (!(size >= 1.0) || !std::isfinite(size)) {
        done(std::nullopt);
        return;
    }
    const bool running = m_waiting.contains(key);
    m_waiting[key].append(Waiter{context, context != nullptr, std::move(done), msecsOf(modified)});
    if (running)
        return;

    const int pixels = int(std::ceil(size * screenScale()));
    auto reading = QtConcurrent::run(&m_pool, [path, pixels] {
        const std::optional<qint64> before = modifiedNow(path);
        return Thumb{makeThumbnail(path, pixels).value_or(QImage()), before};
    });
    onFutureResult(this, reading, [this, key](const Thumb &made) {
        const bool ok = !made.image.isNull();
        if (ok)
            m_thumbs.insert(key, new Thumb(made), qMax<qsizetype>(1, made.image.sizeInBytes() / 1024));
        const QList<Waiter> waiters = m_waiting.take(key);
        for (const Waiter &waiter : waiters) {
            if (waiter.hasContext && !waiter.context)
                continue;
            // A caller that listed another state of the file gets nothing from this read.
            if (!ok || (waiter.modified && waiter.modified != made.modified))
                waiter.done(std::nullopt);
            else
                waiter.done(made.image);
        }
    });
}

std::optional<QImage> IconCache::sharedCacheThumbnail(const QString &path, int pixels)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
    const QString file = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/thumbnails/");
    const qint64 mtime = info.lastModified().toSecsSinceEpoch();
    const std::pair<int, const char *> folders[] = {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};
    for (const auto &[edge, folder] : folders) {
        if (edge < pixels)
            continue;
        // A cache entry is read like Velto's own files: never through a link or from a FIFO.
        OwnFileRead entry = readOwnFile(base + QLatin1String(folder) + QLatin1Char('/') + file, maxCacheEntryBytes);
        if (!entry.contents)
            continue;
        QBuffer buffer(&*entry.contents);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        if (!reader.canRead())
            continue;
        // Valid only for this very file as it is now. (QImageReader::text() cannot read
        // keys with "::"; the decoded image carries them whole.)
        const auto image = readScaledImage(reader, pixels);
        if (image && image->text(QStringLiteral("Thumb::URI")).toUtf8() == uri
            && image->text(QStringLiteral("Thumb::MTime")).toLongLong() == mtime)
            return image;
    }
    return std::nullopt;
}

std::optional<QImage> IconCache::makeThumbnail(const QString &path, int pixels)
{
    // Qt's file classes would reach another name for bytes that are not UTF-8: such an
    // item keeps its type's icon rather than show another file's picture.
    if (pixels < 1 || FileNames::hasEscapedBytes(path) || !QFileInfo(path).isFile())
        return std::nullopt;
    if (auto shared = sharedCacheThumbnail(path, pixels))
        return shared;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("application/pdf")))
        return pdfFirstPage(path, pixels);
    if (type.name().startsWith(QLatin1String("video/")))
        return videoFrame(path, pixels);
    if (type.inherits(QStringLiteral("text/plain")))
        return textPage(path, pixels);
    return readScaledImage(path, pixels);
}

#include "moc_IconCache.cpp"
