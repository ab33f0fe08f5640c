/*
 * Keeps the shelf's list and its stored copy in step, and asks the disk about the items in the
 * background. Changes go through setItems(), which raises the revision, stamps newcomers with it,
 * emits itemsChanged() and starts a new total. dropGone() and startTotal() note the revision when
 * they ask and check against it when the answer arrives, so a slow answer cannot undo a later
 * change.
 */
#include "views/Shelf.h"

#include "core/DiskPool.h"
#include "core/FileFacts.h"
#include "core/FutureResult.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QJsonArray>
#include <QSet>
#include <QtConcurrentRun>

namespace {

QStringList standardizedUnique(const QStringList &paths, const QStringList &already = {})
{
    // Seeded with the paths already held, so they are skipped without being returned: the result
    // holds only new paths.
    QSet<QString> seen(already.begin(), already.end());
    QStringList kept;
    for (const QString &path : paths) {
        if (!path.startsWith(u'/'))
            continue;
        const QString standard = standardizedPath(path);
        if (seen.contains(standard))
            continue;
        seen.insert(standard);
        kept.append(standard);
    }
    return kept;
}

QStringList storedItems(const Settings &settings)
{
    QStringList paths;
    for (const QJsonValue &value : settings.jsonArray(Shelf::key).value_or(QJsonArray()))
        if (value.isString())
            paths.append(value.toString());
    return standardizedUnique(paths);
}

} // namespace

Shelf &Shelf::shared()
{
    // Never deleted, so references to it stay valid until the process ends.
    static Shelf *shelf = new Shelf(Settings::shared());
    return *shelf;
}

Shelf::Shelf(Settings &settings, Disk disk, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_disk(std::move(disk))
{
    if (!m_disk.exists)
        m_disk.exists = existsOnDisk;
    if (!m_disk.total)
        m_disk.total = computeTotal;
    // With nothing stored this returns early, as the list is empty already, and total() stays
    // unset.
    setItems(storedItems(m_settings), false);
    dropGone(m_items, false);
}

Shelf::~Shelf() = default;

bool Shelf::contains(const QString &path) const
{
    return m_addedAt.contains(path);
}

void Shelf::setItems(QStringList items, bool store)
{
    // An unchanged list keeps its revision, so a total still being computed for it remains valid.
    if (items == m_items)
        return;
    ++m_revision;
    QHash<QString, quint64> addedAt;
    // A path that stays keeps its old stamp. If an add raises the revision from 4 to 5, the new
    // path gets 5 and the others keep theirs.
    for (const QString &item : std::as_const(items))
        addedAt.insert(item, m_addedAt.value(item, m_revision));
    m_addedAt = std::move(addedAt);
    m_items = std::move(items);
    if (store)
        save();
    Q_EMIT itemsChanged();
    startTotal();
}

void Shelf::add(const QStringList &paths)
{
    const QStringList fresh = standardizedUnique(paths, m_items);
    if (!fresh.isEmpty())
        setItems(m_items + fresh, true);
}

void Shelf::remove(const QStringList &paths)
{
    QStringList kept = m_items;
    // Items are held in standardized form, so the paths need the same form to match.
    for (const QString &path : paths)
        kept.removeAll(standardizedPath(path));
    setItems(std::move(kept), true);
}

void Shelf::clear()
{
    setItems({}, true);
}

void Shelf::save()
{
    m_settings.setStringList(key, m_items);
}

void Shelf::pruneMissing()
{
    dropGone(m_items, true);
}

void Shelf::removeMoved(const QStringList &paths)
{
    dropGone(standardizedUnique(paths), true);
}

void Shelf::dropGone(const QStringList &paths, bool store)
{
    if (paths.isEmpty())
        return;
    const quint64 asked = m_revision;
    const auto exists = m_disk.exists;
    // The worker gets copies and touches no member of the shelf, which lives on the main thread.
    auto gone = QtConcurrent::run(diskQuestionPool(), [paths, exists] {
        QStringList missing;
        for (const QString &path : paths)
            if (!exists(path))
                missing.append(path);
        return missing;
    });
    onFutureResult(this, gone, [this, asked, store](const QStringList &missing) {
        QStringList kept = m_items;
        // Asked at revision 5, a path stamped 3 goes, while one taken off and added again at 7
        // stays. A path not on the shelf reads as 0, and removing it changes nothing.
        for (const QString &path : missing) {
            // Put on the shelf again after the question: whatever is there now stays.
            if (m_addedAt.value(path, 0) <= asked)
                kept.removeAll(path);
        }
        setItems(std::move(kept), store);
        // The load's own pass may have dropped them already, without writing.
        if (store && !missing.isEmpty() && m_settings.stringList(key) != m_items)
            save();
        Q_EMIT settled();
    });
}

void Shelf::startTotal()
{
    const quint64 asked = m_revision;
    const QStringList paths = m_items;
    const auto total = m_disk.total;
    auto sum = QtConcurrent::run(diskQuestionPool(), [paths, total] { return total(paths); });
    onFutureResult(this, sum, [this, asked](qint64 bytes) {
        // A list changed since this sum began has a newer one on its way.
        if (asked == m_revision && m_total != bytes) {
            m_total = bytes;
            Q_EMIT totalChanged();
        }
        Q_EMIT settled();
    });
}

qint64 Shelf::computeTotal(const QStringList &paths)
{
    qint64 sum = 0;
    for (const QString &path : paths)
        sum += makeFileItem(path).size.value_or(0);
    return sum;
}
