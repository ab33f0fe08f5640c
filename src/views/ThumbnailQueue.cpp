/*
 * Moves thumbnails from an asynchronous cache into a bounded set of pixmaps for one view. want()
 * picks the items that still need asking, askMore() sends them while slots are free, and each
 * answer frees its slot, is checked against the view and calls askMore() again. thumbnail() serves
 * painting and never starts a request. Loaded, missing and pending entries carry the modification
 * time they belong to, so one for an older state of a file no longer counts.
 */
#include "views/ThumbnailQueue.h"

#include "core/IconCache.h"

ThumbnailQueue::ThumbnailQueue(IconCache &cache, std::function<std::optional<FileItem>(const QString &)> shownItem,
                               QObject *parent)
    : QObject(parent)
    , m_cache(cache)
    , m_shownItem(std::move(shownItem))
{
    m_pixmaps.setMaxCost(maxKiB);
}

void ThumbnailQueue::reset(int size)
{
    // m_inFlight is left alone: requests already sent still answer and each takes one off. The
    // raised generation is what gets their results dropped.
    ++m_generation;
    m_size = size;
    m_pixmaps.clear();
    m_none.clear();
    m_asked.clear();
    m_wanted.clear();
}

std::optional<QPixmap> ThumbnailQueue::thumbnail(const FileItem &item)
{
    const QString path = item.path();
    if (const Loaded *loaded = m_pixmaps.object(path)) {
        if (loaded->modified == item.modified)
            return loaded->pixmap;
        m_pixmaps.remove(path); // the file changed since: asked again when painted
        return std::nullopt;
    }
    if (std::optional<QImage> image = m_cache.cachedThumbnail(path, m_size, item.modified)) {
        const QPixmap pixmap = QPixmap::fromImage(*image);
        // Kept so that the next paint skips the conversion from QImage.
        keep(path, pixmap, item.modified);
        return pixmap;
    }
    return std::nullopt;
}

bool ThumbnailQueue::hasNone(const FileItem &item) const
{
    const auto none = m_none.constFind(item.path());
    return none != m_none.constEnd() && *none == item.modified;
}

void ThumbnailQueue::want(const QList<FileItem> &items)
{
    m_wanted.clear();
    for (const FileItem &item : items) {
        const QString path = item.path();
        if (item.isDirectory && !item.isPackage)
            continue; // a folder never has one
        if (hasNone(item) || m_asked.value(path) == item.modified)
            continue;
        // object() also marks the entry as recently used, so the thumbnails in view are the last
        // to be evicted.
        const Loaded *loaded = m_pixmaps.object(path);
        if (loaded && loaded->modified == item.modified)
            continue;
        m_wanted.append(item);
    }
    askMore();
}

void ThumbnailQueue::askMore()
{
    while (m_inFlight < maxInFlight && !m_wanted.isEmpty()) {
        const FileItem item = m_wanted.takeFirst();
        const QString path = item.path();
        const std::optional<QDateTime> modified = item.modified;
        const int generation = m_generation;
        m_asked.insert(path, modified);
        ++m_inFlight;
        m_cache.thumbnail(path, m_size, modified, this, [this, path, modified, generation](std::optional<QImage> image) {
            // Freed before the checks, so a dropped answer still makes room for the next wish.
            --m_inFlight;
            // Dropped: another folder or size since, or the item is gone or changed.
            const std::optional<FileItem> shown = m_shownItem ? m_shownItem(path) : std::nullopt;
            const bool current = generation == m_generation && shown && shown->modified == modified;
            if (current && m_asked.value(path) == modified)
                m_asked.remove(path);
            if (current) {
                if (image) {
                    keep(path, QPixmap::fromImage(*image), modified);
                    Q_EMIT ready(path);
                } else {
                    m_none.insert(path, modified);
                }
            }
            askMore();
        });
    }
}

void ThumbnailQueue::keep(const QString &path, const QPixmap &pixmap, const std::optional<QDateTime> &modified)
{
    // Four bytes a pixel: 256 by 256 costs 256 KiB, so maxKiB holds 384 of them. A tiny pixmap
    // rounds down to 0 and is charged 1, or it would not count towards the limit.
    const qint64 kib = qint64(pixmap.width()) * pixmap.height() * 4 / 1024;
    m_pixmaps.insert(path, new Loaded{pixmap, modified}, int(std::max<qint64>(1, kib)));
}
