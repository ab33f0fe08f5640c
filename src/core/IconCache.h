#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

#include "core/Volumes.h"

class FileItem;
class QMimeType;

// Icons and thumbnails of files for every view, kept in memory so that drawing again does
// not ask again. Icons come from the icon theme by MIME type. An item on another volume
// (a drive, a share: see MountTable::isVolumeRoot) or on any network file system is never
// touched on the main thread:
// its icon is made in the background while a placeholder guessed from its name stands in.
// Thumbnails are always made in the background. Everything here is called on the main
// thread; callbacks come on the main thread.
class IconCache : public QObject
{
    Q_OBJECT

public:
    using ThumbnailDone = std::function<void(std::optional<QImage>)>;

    static IconCache &shared();
    // A private cache over `env` (tests).
    explicit IconCache(PlaceEnvironment env, QObject *parent = nullptr);
    ~IconCache() override;

    // At once: the cached icon, the file's icon, or for an item on another volume whose icon
    // is still being made, the placeholder (not stored; ask again later for the real one).
    QIcon icon(const QString &path);
    // The same for an item whose kind is already known (a listing's entry type, a stat): a
    // folder gets the folder icon at once (home its own), never a page while a look-up runs.
    QIcon icon(const QString &path, bool isFolder);
    // The same for a listed item, taking the type its listing already guessed from the name
    // (on the listing's worker), so painting a row never asks the MIME database; a listed
    // folder is shown as icon(path, true) shows it.
    QIcon icon(const FileItem &item);
    // The icon of a MIME type from the theme, falling back to generic ones. No file access.
    static QIcon iconForMimeType(const QMimeType &type);
    // The theme's icon of a MIME type by its name, made once per type (main thread).
    QIcon iconForContentType(const QString &mimeName);
    // A guess from the path alone, without touching the file system: a volume's root gets a
    // drive icon, a name with an extension its type's icon, a path ending in "/" a folder.
    QIcon placeholderIcon(const QString &path) const;

    // "path#128": the size in points with its fraction dropped, so 128.0 and 128.7 share.
    static QString thumbnailKey(const QString &path, double size);
    // The stored thumbnail; never makes one. With `modified` (the item's modification time as
    // listed), one made from an older state of the file counts as absent and is forgotten.
    std::optional<QImage> cachedThumbnail(const QString &path, double size,
                                          const std::optional<QDateTime> &modified = std::nullopt);
    // The stored thumbnail at once, else one made in the background (the freedesktop
    // thumbnail cache first, then the image scaled while it is read, a PDF's first page, a
    // text file's first lines on a page, or a frame of a video through ffmpeg), stored and
    // handed over. `done` gets nothing when no thumbnail can be made;
    // nothing is stored then, so a later call tries again. `done` is dropped when
    // `context` is destroyed first. Requests for one key in flight share one job.
    void thumbnail(const QString &path, double size, QObject *context, ThumbnailDone done);
    // The same for the file as listed at `modified`: a stored thumbnail of an older state is
    // made again, and a job that read another state hands this caller nothing.
    void thumbnail(const QString &path, double size, const std::optional<QDateTime> &modified, QObject *context,
                   ThumbnailDone done);

    // The thumbnail of `path` fitting in `pixels` by `pixels`, or nothing. Any thread.
    static std::optional<QImage> makeThumbnail(const QString &path, int pixels);
    // A valid entry of the freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails) for
    // `path` at `pixels` or larger, or nothing. Entries are read as own files (platform/
    // OwnFiles: no links, no FIFOs, at most maxCacheEntryBytes). Any thread.
    static std::optional<QImage> sharedCacheThumbnail(const QString &path, int pixels);
    static constexpr qint64 maxCacheEntryBytes = 16 * 1024 * 1024;

    // Icons being made in the background now.
    int pendingIconCount() const { return int(m_pending.size()); }
    // Whether the icon of `path` is being made now (iconReady follows).
    bool iconPending(const QString &path) const { return m_pending.contains(path); }

Q_SIGNALS:
    // The icon of `path` made in the background is in the cache: ask icon() again.
    void iconReady(const QString &path);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        ThumbnailDone done;
        std::optional<qint64> modified; // ms since the epoch the caller listed
    };
    // A thumbnail with the modification time the file had when it was read (ms; none when
    // it could not be read).
    struct Thumb
    {
        QImage image;
        std::optional<qint64> modified;
    };

    QIcon iconFor(const QString &path, const QString &typeByName);

    PlaceEnvironment m_env;
    QHash<QString, QIcon> m_icons;
    QHash<QString, QIcon> m_typeIcons; // by MIME type name
    QSet<QString> m_pending;
    QCache<QString, Thumb> m_thumbs; // cost in KiB
    QHash<QString, QList<Waiter>> m_waiting;
    QThreadPool m_pool;
};
