// The selection in the forms commands use, the icon grid's click rule and the status line.
#include "browser/BrowserState.h"

#include "core/Formatters.h"
#include "core/DirCache.h"
#include "core/FileFacts.h"

#include <QGuiApplication>

#include <algorithm>

// Answers for rows of expanded folders too, by climbing from the path to the nearest listed item
// and taking that item's state.
bool BrowserState::isHiddenByFilter(const QString &path) const
{
    // Nothing is hidden while every listed item is shown.
    if (m_items.size() >= m_allItems.size())
        return false;
    // One flag for each place in m_allItems, built on first use and kept, so asking about a large
    // selection does not scan the shown items for each path.
    if (!m_shownMask) {
        std::vector<bool> mask(size_t(m_allItems.size()), false);
        const ArrangedOrder &order = m_itemsOrder;
        // The arranged order already holds positions, which saves a hash lookup per item. It is
        // used only when its sizes fit the present listing and shown items; otherwise each shown
        // path is looked up.
        if (order.known() && order.listingSize == m_allItems.size() && order.indices->size() == size_t(m_items.size())) {
            for (int index : *order.indices) {
                if (index >= 0 && index < m_allItems.size())
                    mask[size_t(index)] = true;
            }
        } else {
            for (const FileItem &item : m_items) {
                const auto it = m_itemIndex.constFind(item.path());
                if (it != m_itemIndex.constEnd() && *it < m_allItems.size())
                    mask[size_t(*it)] = true;
            }
        }
        m_shownMask = std::move(mask);
    }
    // The path itself or the listed item that holds it (a row of an expanded folder). A
    // column stays on screen for a folder of the trail that the filter hides in the first.
    const QString folder = m_location.isFolder() ? m_location.folderPath() : QString();
    QString candidate = path;
    // In /home/a, the path /home/a/docs/x/y.txt climbs through /home/a/docs/x to /home/a/docs,
    // whose flag is the answer.
    while (!candidate.isEmpty()) {
        if (candidate != path && m_viewMode == ViewMode::columns && m_columnTrail.contains(candidate))
            return false;
        if (isListed(candidate))
            return !(*m_shownMask)[size_t(m_itemIndex.value(candidate))];
        const QString parent = parentFolder(candidate);
        // Stops at the root, which is its own parent, and at the pane's folder, above which
        // nothing is listed. A result list has no folder, so there the climb may go up to the
        // root.
        if (parent == candidate || (!folder.isEmpty() && parent.size() <= folder.size()))
            break;
        candidate = parent;
    }
    // A path under no listed item is not the filter's to hide.
    return false;
}

// The selection without what the filter hides; m_selection itself keeps the hidden paths. The
// reference points into a cache that a selection change resets, so callers should not hold it
// across one.
const QSet<QString> &BrowserState::shownSelection() const
{
    if (!m_shownSelection) {
        QSet<QString> shown;
        if (m_items.size() >= m_allItems.size()) {
            shown = m_selection;
        } else {
            shown.reserve(m_selection.size());
            for (const QString &path : m_selection) {
                if (!isHiddenByFilter(path))
                    shown.insert(path);
            }
        }
        m_shownSelection = std::move(shown);
    }
    return *m_shownSelection;
}

// Shown items come first in their display order. Selected paths that are not among them, such as
// rows of an expanded folder, follow sorted by path, because a QSet has no stable order of its
// own.
QList<FileItem> BrowserState::selectedItems() const
{
    const QSet<QString> &selection = shownSelection();
    QList<FileItem> result;
    QSet<QString> kept;
    for (const FileItem &item : m_items) {
        // Ends the scan once all selected paths are met, which spares a long listing when the
        // selection is small.
        if (kept.size() == selection.size())
            break;
        const QString path = item.path();
        if (selection.contains(path) && !kept.contains(path)) {
            result.append(item);
            kept.insert(path);
        }
    }
    if (kept.size() < selection.size()) {
        QStringList rest;
        for (const QString &path : selection) {
            if (!kept.contains(path))
                rest.append(path);
        }
        std::sort(rest.begin(), rest.end(),
                  [](const QString &a, const QString &b) { return compareLocalizedStandard(a, b) < 0; });
        for (const QString &path : std::as_const(rest))
            result.append(makeFileItem(path));
    }
    return result;
}

QStringList BrowserState::selectedPaths() const
{
    QStringList paths;
    for (const FileItem &item : selectedItems())
        paths.append(item.path());
    return paths;
}

// Counts what the filter leaves: with two items selected and one of them hidden, the other is
// returned.
std::optional<FileItem> BrowserState::singleSelectedItem() const
{
    const QList<FileItem> selected = selectedItems();
    if (selected.size() == 1)
        return selected.first();
    return std::nullopt;
}

// Takes the rows of the current view, so filtered-out items stay unselected in list and grid. In
// columns it is the focused column, and if that has no items the selection becomes empty.
void BrowserState::selectAll()
{
    QList<FileItem> shown;
    switch (m_viewMode) {
    case ViewMode::tree: shown = m_treeRows; break;
    case ViewMode::columns: shown = columnItems(m_columnFocus).value_or(QList<FileItem>()); break;
    case ViewMode::list:
    case ViewMode::grid: shown = m_items; break;
    }
    QSet<QString> paths;
    paths.reserve(shown.size());
    for (const FileItem &item : std::as_const(shown))
        paths.insert(item.path());
    setSelection(paths);
}

bool BrowserState::isListed(const QString &path) const
{
    const auto it = m_itemIndex.constFind(path);
    // A listing set from outside (tests) may not be the one indexed: the path must match.
    return it != m_itemIndex.constEnd() && *it < m_allItems.size() && m_allItems.at(*it).path() == path;
}

std::optional<FileItem> BrowserState::listedItem(const QString &path) const
{
    if (!isListed(path))
        return std::nullopt;
    return m_allItems.at(m_itemIndex.value(path));
}

// Looks in the listing, then in the cached contents of the parent folder, and gives none rather
// than making an item from the path.
std::optional<FileItem> BrowserState::knownItem(const QString &path) const
{
    if (std::optional<FileItem> listed = listedItem(path))
        return listed;
    const auto &contents = dirs().contents();
    const auto folder = contents.constFind(parentFolder(path));
    if (folder != contents.constEnd()) {
        for (const FileItem &item : *folder) {
            if (item.path() == path)
                return item;
        }
    }
    return std::nullopt;
}

// Always gives an item, making one from the path when the listing does not hold it.
FileItem BrowserState::item(const QString &path) const
{
    if (std::optional<FileItem> listed = listedItem(path))
        return *listed;
    return makeFileItem(path);
}

void BrowserState::gridClick(const QString &path)
{
    gridClick(path, QGuiApplication::queryKeyboardModifiers());
}

// Control toggles one item, Shift selects a range from the anchor, and a plain click selects one.
// Control is tested first, so with both keys held the click toggles.
void BrowserState::gridClick(const QString &path, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        QSet<QString> selection = m_selection;
        if (selection.contains(path))
            selection.remove(path);
        else
            selection.insert(path);
        // A toggle always tells the observers, as a change in place does.
        m_selection = selection;
        // Must precede the signal: an observer asking for the shown selection would otherwise get
        // the set from before the click.
        m_shownSelection.reset();
        Q_EMIT selectionChanged();
        setHasSelection(!shownSelection().isEmpty());
        m_gridAnchor = path;
        return;
    }
    // The range follows the shown order in either direction: with the anchor at 5, a click at 2
    // selects places 2 to 5. The anchor is not moved here, so the next Shift click can measure
    // from the same item.
    if ((modifiers & Qt::ShiftModifier) && m_gridAnchor) {
        auto indexOf = [this](const QString &wanted) {
            const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                         [&wanted](const FileItem &item) { return item.path() == wanted; });
            return it == m_items.cend() ? qsizetype(-1) : qsizetype(it - m_items.cbegin());
        };
        const qsizetype anchor = indexOf(*m_gridAnchor);
        const qsizetype clicked = indexOf(path);
        // If the anchor or the clicked item is not among the shown ones, the click falls through
        // to a plain one and sets a new anchor.
        if (anchor >= 0 && clicked >= 0) {
            QSet<QString> range;
            for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i)
                range.insert(m_items.at(i).path());
            setSelection(range);
            return;
        }
    }
    setSelection({path});
    m_gridAnchor = path;
}

QString BrowserState::statusText() const
{
    // A server's folder or a mail page stands where the listing was: the listing's counts
    // and free space are not its figures.
    if (showsOtherThanListing())
        return QString();
    const qsizetype count = m_items.size();
    QString text;
    if (m_storageFilter)
        text = formatCount(count) + QStringLiteral(" of ") + formatCount(m_storageTotal) + QStringLiteral(" items");
    else
        text = formatCount(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    // A total of zero, as when no size is known, adds nothing to the text.
    auto appendSize = [&text](qint64 bytes) {
        if (bytes >= 1)
            text += QStringLiteral(", ") + byteFormatter().string(bytes);
    };
    // Without a selection, a total size is given for result lists alone, and folders are left out
    // of it.
    if (shownSelection().isEmpty()) {
        if (m_location.isResults()) {
            qint64 total = 0;
            for (const FileItem &item : m_items) {
                if (!(item.isDirectory && !item.isPackage) && item.size)
                    total += *item.size;
            }
            appendSize(total);
        }
    } else {
        // Replaces the item count. The second figure is the number of shown items, also under the
        // storage filter: 2 of 40 selected.
        text = formatCount(shownSelection().size()) + QStringLiteral(" of ") + formatCount(count)
            + QStringLiteral(" selected");
        qint64 total = 0;
        for (const FileItem &item : selectedItems()) {
            if (item.size)
                total += *item.size;
        }
        appendSize(total);
    }
    if (m_availableSpace)
        text += QStringLiteral(" — ") + byteFormatter().string(*m_availableSpace) + QStringLiteral(" available");
    return text;
}

// Gives the folder just left when it lies directly in the new location. Leaving /home/a/b for
// /home/a gives /home/a/b; leaving /home/a/b/c gives none, as its parent is /home/a/b. The root is
// excluded because it is its own parent.
std::optional<QString> childToReselect(const std::optional<QString> &left, const Location &location)
{
    if (!left || location.isResults())
        return std::nullopt;
    const QString clean = standardizedPath(*left);
    const QString parent = parentFolder(clean);
    if (parent == location.folderPath() && clean != parent)
        return left;
    return std::nullopt;
}
