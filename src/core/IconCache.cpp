#include "core/IconCache.h"

#include "core/ImageReading.h"
#include "platform/FileNames.h"
#include "platform/IconTheme.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent>

#include <cmath>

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

QIcon IconCache::icon(const QString &path)
{
    const auto hit = m_icons.constFind(path);
    if (hit != m_icons.constEnd())
        return *hit;

    const QString clean = QDir::cleanPath(path);
    const MountTable table = m_env.mounts();
    if (table.volumeRootOf(clean) == QLatin1String("/") && !table.isOnNetworkFileSystem(clean)) {
        // On the main thread the name decides; a name that says nothing waits for the
        // background job below, which reads the contents.
        const QMimeType byName = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (path == m_env.home || !byName.isDefault()) {
            const QIcon made = path == m_env.home
                ? IconTheme::icon({QStringLiteral("user-home"), QStringLiteral("folder")})
                : iconForMimeType(byName);
            m_icons.insert(path, made);
            return made;
        }
    }

    if (!m_pending.contains(path)) {
        m_pending.insert(path);
        QtConcurrent::run(&m_pool, [path] { return mimeTypeNameOf(path); })
            .then(this, [this, path](const QString &mimeName) {
                m_icons.insert(path, iconForMimeType(QMimeDatabase().mimeTypeForName(mimeName)));
                m_pending.remove(path);
                Q_EMIT iconReady(path);
            });
    }
    return placeholderIcon(path);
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

std::optional<QImage> IconCache::cachedThumbnail(const QString &path, double size) const
{
    if (const QImage *image = m_thumbs.object(thumbnailKey(path, size)))
        return *image;
    return std::nullopt;
}

void IconCache::thumbnail(const QString &path, double size, QObject *context, ThumbnailDone done)
{
    if (!done)
        return;
    const QString key = thumbnailKey(path, size);
    if (const QImage *image = m_thumbs.object(key)) {
        done(*image);
        return;
    }
    if (!(size >= 1.0) || !std::isfinite(size)) {
        done(std::nullopt);
        return;
    }
    const bool running = m_waiting.contains(key);
    m_waiting[key].append(Waiter{context, context != nullptr, std::move(done)});
    if (running)
        return;

    const int pixels = int(std::ceil(size * screenScale()));
    QtConcurrent::run(&m_pool, [path, pixels] { return makeThumbnail(path, pixels); })
        .then(this, [this, key](const std::optional<QImage> &image) {
            if (image)
                m_thumbs.insert(key, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes() / 1024));
            const QList<Waiter> waiters = m_waiting.take(key);
            for (const Waiter &waiter : waiters) {
                if (!waiter.hasContext || waiter.context)
                    waiter.done(image);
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
        QImageReader reader(base + QLatin1String(folder) + QLatin1Char('/') + file, "png");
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
    return readScaledImage(path, pixels);
}
