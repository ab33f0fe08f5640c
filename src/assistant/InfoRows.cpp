/*
 * Turns file items and the pane's state into the numbers, texts and colours that the Info views
 * draw; no widget is touched here. For a result list, one pass over the items adds bytes and
 * online-only counts to a row per storage group, and the detail line, the bar total and the bar
 * widths are then worked out from those rows. The header line does its own pass, because it
 * follows the typed filter and the rows' bytes do not. Nothing is kept between calls.
 */
#include "assistant/InfoRows.h"

#include "browser/BrowserState.h"
#include "browser/ListingArranger.h"
#include "core/Formatters.h"
#include "core/Volumes.h"

#include <algorithm>

namespace MultiInfoFigures {

QList<QPair<QString, int>> kindCounts(const QList<FileItem> &items)
{
    QList<QPair<QString, int>> counts;
    // Maps a kind to its position in `counts`, so one pass is enough and the list stays in order
    // of first occurrence.
    QHash<QString, qsizetype> index;
    for (const FileItem &item : items) {
        const QString &kind = item.kind();
        const auto found = index.constFind(kind);
        if (found == index.constEnd()) {
            index.insert(kind, counts.size());
            counts.append({kind, 1});
        } else {
            ++counts[*found].second;
        }
    }
    // Stability keeps that order among equal counts: PDF 1, Folder 2, Image 1 becomes Folder, PDF,
    // Image.
    std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return counts;
}

qint64 filesTotal(const QList<FileItem> &items)
{
    qint64 total = 0;
    for (const FileItem &item : items)
        total += item.size.value_or(0);
    return total;
}

} // namespace MultiInfoFigures

namespace ResultsInfoRows {

namespace {

Storage classify(const BrowserState &state, const QString &path)
{
    // The classifier from the services wins when one is set. Rows and header both classify through
    // here, so their storage ids agree.
    const auto &classifier = state.services().classifyStorage;
    return classifier ? classifier(path) : Storage::classify(path);
}

} // namespace

QList<Row> rows(const BrowserState &state)
{
    QList<Row> made;
    const QList<StorageGroup> &groups = state.storageGroups();
    if (groups.isEmpty())
        return made;
    // Each result is classified once, not once per row.
    QHash<QString, qsizetype> rowOf;
    for (const StorageGroup &group : groups) {
        // The size before the append is the index the new row is about to get.
        rowOf.insert(group.storage.id, made.size());
        made.append(Row{group.storage, group.count, 0, 0});
    }
    // Outside a result list the rows keep their counts, with zero bytes and no online-only items.
    if (!state.location().isResults())
        return made;
    for (const FileItem &item : state.allItems()) {
        const auto found = rowOf.constFind(classify(state, item.path()).id);
        // A storage without a group has no row, so its items are left out of the figures.
        if (found == rowOf.constEnd())
            continue;
        Row &row = made[*found];
        row.bytes += item.size.value_or(0);
        if (item.isCloudOnly)
            ++row.cloudOnly;
    }
    return made;
}

QString detailLine(const Row &row)
{
    QString line = QString::number(row.count) + QStringLiteral(" item") + (row.count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" · ") + byteFormatter().string(row.bytes);
    if (row.cloudOnly >= 1)
        line += QStringLiteral(" · ") + QString::number(row.cloudOnly) + QStringLiteral(" online only");
    return line;
}

qint64 barTotal(const QList<Row> &rows)
{
    qint64 total = 0;
    for (const Row &row : rows)
        total += row.bytes;
    return total;
}

double barWidth(const Row &row, qint64 total, double width)
{
    // With a width of 200, 250 of 1000 bytes give 50; 1 of 1000 gives 0.2, which is raised to 4. A
    // total of zero skips the division and also ends at 4.
    const double share = total >= 1 ? width * double(row.bytes) / double(total) : 0.0;
    return std::max(share, 4.0);
}

QColor barColor(const Storage &storage)
{
    switch (storage.kind) {
    case Storage::Kind::local:
        return QColor(Qt::gray);
    case Storage::Kind::cloud:
        if (storage.provider == QLatin1String("google-drive"))
            return QColor(0x34, 0xc7, 0x59); // green
        if (storage.provider == QLatin1String("dropbox"))
            return QColor(0x00, 0x7a, 0xff); // blue
        return QColor(0x30, 0xb0, 0xc7);     // teal
    case Storage::Kind::external:
        return QColor(0xff, 0x95, 0x00);     // orange
    case Storage::Kind::network:
        return QColor(0xaf, 0x52, 0xde);     // purple
    }
    return QColor(Qt::gray);
}

QString headerLine(const BrowserState &state)
{
    const QString trimmed = ListingArranger::trimmedFilter(state.filter());
    const bool filtering = ListingArranger::filters(trimmed);
    // Both sides are case-folded, so the match ignores case.
    const QString needle = trimmed.toCaseFolded();
    QSet<QString> counted;
    for (const StorageGroup &group : state.storageGroups())
        counted.insert(group.storage.id);
    qint64 bytes = 0;
    if (state.location().isResults()) {
        for (const FileItem &item : state.allItems()) {
            if (filtering && !item.name.toCaseFolded().contains(needle))
                continue;
            // Same rule as in `rows`: bytes count only on a storage that has a group.
            if (counted.contains(classify(state, item.path()).id))
                bytes += item.size.value_or(0);
        }
    }
    return formatCounted(state.storageTotal(), QStringLiteral("item"), QStringLiteral("items")) + QStringLiteral(" · ")
           + byteFormatter().string(bytes);
}

QString title(const BrowserState &state)
{
    const Location &location = state.location();
    return location.isResults() ? location.title() : locationDisplayName(location.folderPath());
}

void toggleStorageFilter(BrowserState &state, const Storage &storage)
{
    // An unset filter equals no id, so the first click on a row sets it.
    if (state.storageFilter() == storage.id)
        state.setStorageFilter(std::nullopt);
    else
        state.setStorageFilter(storage.id);
}

} // namespace ResultsInfoRows
