/*
 * Turns arrow keys into selection, expansion and column changes on BrowserState, keeping no state
 * of its own. Both handlers first turn away keys that are not theirs, then read the current
 * selection and rows, and make at most one change per key press. A key with nowhere to go is still
 * reported as handled.
 */
#include "views/ArrowKeyNavigation.h"

#include "browser/BrowserState.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {

bool isOpenableFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

// The first row of the tree whose standardized path satisfies `test`; none when no row does.
template <typename Test>
const FileItem *firstTreeRow(const BrowserState &state, Test test)
{
    const QList<FileItem> &rows = state.treeRows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const FileItem &row) { return test(row); });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace

bool handleTreeArrowKey(int key, Qt::KeyboardModifiers modifiers, BrowserState &state)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    if (state.selection().size() != 1)
        return false;
    const QString path = *state.selection().begin();
    const bool recursive = modifiers.testFlag(Qt::ShiftModifier);
    const bool open = state.expanded().contains(path);

    if (key == Qt::Key_Right) {
        const FileItem *row = firstTreeRow(state, [&](const FileItem &item) { return item.path == path; });
        // Copied, so the later calls that change the state cannot affect it.
        const FileItem item = row ? *row : state.item(path);
        if (!isOpenableFolder(item))
            return true;
        if (!open) {
            state.toggleExpanded(path, recursive);
            return true;
        }
        // Rows are compared by parent folder, and the first match in row order wins: with /a/b
        // open above /a/b/c and /a/b/d, Right selects /a/b/c.
        const QString folder = standardizedPath(path);
        if (const FileItem *child = firstTreeRow(state, [&](const FileItem &item) { return parentFolder(item.path) == folder; }))
            state.setSelection({child->path});
        return true;
    }

    if (open) {
        state.toggleExpanded(path, recursive);
        return true;
    }
    const QString parent = parentFolder(path);
    // An item at the top level has no row for its parent, so the selection stays as it is.
    if (const FileItem *row = firstTreeRow(state, [&](const FileItem &item) { return standardizedPath(item.path) == parent; }))
        state.setSelection({row->path});
    return true;
}

bool handleColumnArrowKey(int key, BrowserState &state)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const int focus = state.columnFocus();
    const QList<FileItem> items = state.columnItems(focus).value_or(QList<FileItem>());
    // If several items are selected, the first in column order is the one the arrows start from.
    const auto selected = std::find_if(items.begin(), items.end(),
                                       [&](const FileItem &item) { return state.selection().contains(item.path); });
    const std::optional<qsizetype> index =
        selected == items.end() ? std::nullopt : std::optional<qsizetype>(selected - items.begin());

    switch (key) {
    case Qt::Key_Right:
        if (index && isOpenableFolder(items.at(*index))) {
            const QList<FileItem> next = state.columnItems(focus + 1).value_or(QList<FileItem>());
            if (!next.isEmpty())
                state.selectInColumn(next.first().path, focus + 1, false);
        }
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Besides having nothing to select, an empty column would give the clamp below an upper
        // limit of -1, under its lower limit of 0.
        if (items.isEmpty())
            return true;
        qsizetype position = 0;
        // With 5 items and the last selected, Down gives 5, which is clamped back to 4.
        if (index)
            position = std::clamp<qsizetype>(*index + (key == Qt::Key_Down ? 1 : -1), 0, items.size() - 1);
        state.selectInColumn(items.at(position).path, focus, false);
        return true;
    }
    default: // Left
        // Trail entry n is selected in column n, so with the focus on column 2, Left selects entry
        // 1 in column 1. Column 0 has nothing before it.
        if (focus > 0 && focus - 1 < state.columnTrail().size())
            state.selectInColumn(state.columnTrail().at(focus - 1), focus - 1, false);
        return true;
    }
}
