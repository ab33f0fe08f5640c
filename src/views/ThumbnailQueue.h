#pragma once

#include "core/FileItem.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class IconCache;

// The thumbnails one view shows, at one size, asked of IconCache (which makes them off the
// main thread) for the cells painted now: want() replaces the wish list with the visible
// items, and at most `maxInFlight` are asked at a time, so a fast scroll through thousands of
// pictures never queues work for cells that went by.
//
// A result is taken only while it is still wanted: it must come from the current generation
// (setGeneration(): another folder, another size), its item must still be shown
// (`shownItem` gives it) and listed with the modification time it was asked for; anything else
// is dropped. A file that changed is asked again. Main thread; callbacks never outlive this.
class ThumbnailQueue : public QObject
{
    Q_OBJECT

public:
    // `shownItem` gives the view's item at a path as listed now, none when it shows no such item.
    ThumbnailQueue(IconCache &cache, std::function<std::optional<FileItem>(const QString &)> shownItem,
                   QObject *parent = nullptr);

    int size() const { return m_size; }
    int generation() const { return m_generation; }
    // A new generation at `size` points: what was loaded and asked so far is forgotten.
    void reset(int size);

    // The loaded thumbnail of `item` as listed now; none while there is none yet.
    std::optional<QPixmap> thumbnail(const FileItem &item);
    // Asks for the items' thumbnails in this order, dropping earlier wishes not asked yet.
    void want(const QList<FileItem> &items);
    // Whether the item had no thumbnail in this generation (its icon stays).
    bool hasNone(const FileItem &item) const;
    int inFlight() const { return m_inFlight; }
    int loadedCount() const { return int(m_pixmaps.size()); }
    // What the loaded thumbnails may take; the least recently used go first.
    static constexpr int maxKiB = 96 * 1024;

    static constexpr int maxInFlight = 4;

Q_SIGNALS:
    // The thumbnail of `path` is loaded: its cell can be painted again.
    void ready(const QString &path);

private:
    struct Loaded
    {
        QPixmap pixmap;
        std::optional<QDateTime> modified;
    };
    void askMore();
    void keep(const QString &path, const QPixmap &pixmap, const std::optional<QDateTime> &modified);

    IconCache &m_cache;
    std::function<std::optional<FileItem>(const QString &)> m_shownItem;
    int m_size = 0;
    int m_generation = 0;
    int m_inFlight = 0;
    QCache<QString, Loaded> m_pixmaps; // cost in KiB
    QHash<QString, std::optional<QDateTime>> m_none;   // no thumbnail for this state of the file
    QHash<QString, std::optional<QDateTime>> m_asked;  // asked, answer not in yet
    QList<FileItem> m_wanted;
};
