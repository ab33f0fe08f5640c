#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Settings;

// The shelf: one list of files and folders in transit for the whole process, oldest first,
// kept under the setting "shelfItems" (a JSON array of paths, rewritten whole after every
// change). Every item is a standardized absolute path and appears once.
//
// The shelf never touches the disk on the main thread: whether items still exist and how
// large they are is asked on workers. A total is stored only when the list is still the one
// it was computed for, so an older total never replaces a newer one; an answer about gone
// items never removes an item added after the question was asked. Main thread; signals are
// emitted there.
class Shelf : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items NOTIFY itemsChanged)

public:
    static inline const QString key = QStringLiteral("shelfItems");

    // What the shelf asks of the disk; both called on a worker, never on the main thread.
    struct Disk
    {
        // Whether anything is at the path (a dangling link counts). Null: existsOnDisk.
        std::function<bool(const QString &path)> exists;
        // The combined size of the items (see computeTotal). Null: computeTotal.
        std::function<qint64(const QStringList &paths)> total;
    };

    // The process's shelf over Settings::shared(), loaded on first use.
    static Shelf &shared();

    // Loads the stored list: paths that are not absolute, repeats and values of other types
    // are left out, and a stored value that is no list at all reads as an empty shelf (it is
    // replaced at the next change, not before). Items gone from disk are then dropped as
    // pruneMissing does, without writing the shorter list back.
    explicit Shelf(Settings &settings, Disk disk = {}, QObject *parent = nullptr);
    ~Shelf() override;

    const QStringList &items() const { return m_items; }
    bool contains(const QString &path) const;

    // Appends the paths not yet on the shelf, standardized, in the given order, and saves.
    // When none is new nothing changes and nothing is written.
    void add(const QStringList &paths);
    // Takes the paths off the shelf and saves; paths not on it are ignored.
    void remove(const QStringList &paths);
    void clear();
    void save();
    // Drops the items whose path no longer exists and saves when any went. Returns at once.
    void pruneMissing();
    // After a move of `paths` ended: takes off those that really left their place (asked on
    // a worker), so an item whose move failed or was skipped stays. Returns at once.
    void removeMoved(const QStringList &paths);

    // The combined size of the items once computed; the previous value stays until a newer
    // one arrives. Recomputed on a worker whenever the list changes.
    std::optional<qint64> total() const { return m_total; }

    // The sizes FileItem reports, added up: a folder that is not a package adds nothing, a
    // package its own size without walking it. Blocking; any thread.
    static qint64 computeTotal(const QStringList &paths);

Q_SIGNALS:
    void itemsChanged();
    void totalChanged();
    // A disk answer (prune, moved items, total) was applied or dropped; for tests and views.
    void settled();

private:
    void setItems(QStringList items, bool store);
    // Asks the disk which of `paths` are gone and removes them, when the list is unchanged.
    void dropGone(const QStringList &paths, bool store);
    void startTotal();

    Settings &m_settings;
    Disk m_disk;
    QStringList m_items;
    // Increased by every change of the list; each item remembers the revision that added it.
    quint64 m_revision = 0;
    QHash<QString, quint64> m_addedAt;
    std::optional<qint64> m_total;
};
