#pragma once

#include "core/FileItem.h"
#include "core/Storage.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class BrowserState;

// The Info tab's figures for several selected items. Pure; any thread.
namespace MultiInfoFigures {

// One (kind, count) pair per distinct kind text, the most frequent first; kinds with equal
// counts keep the order in which they first occur.
QList<QPair<QString, int>> kindCounts(const QList<FileItem> &items);
// The sum of the sizes the items have: files and packages, never plain folders.
qint64 filesTotal(const QList<FileItem> &items);
// How many kinds are listed.
constexpr int shownKinds = 8;

} // namespace MultiInfoFigures

// The Info tab's figures for a result list: one row per storage place of the pane's
// `storageGroups`, in their order. Main thread (storage places are classified there).
namespace ResultsInfoRows {

struct Row
{
    Storage storage;
    int count = 0;      // results on it that pass the text filter (the group's count)
    qint64 bytes = 0;   // the sizes of all its results, text filter or not
    int cloudOnly = 0;  // its online-only results (none on Linux)
};

QList<Row> rows(const BrowserState &state);
// "3 items · 4 KB", "1 item · 0 bytes · 2 online only".
QString detailLine(const Row &row);
// The total of all rows' bytes: what the bars share.
qint64 barTotal(const QList<Row> &rows);
// The bar's filled width within `width`: its share of `total`, never narrower than 4.
double barWidth(const Row &row, qint64 total, double width);
QColor barColor(const Storage &storage);

// The header: the results that pass the text filter and the sizes of those same results
// ("12 items · 3 MB"), so a typed filter never pairs a narrowed count with every result's bytes.
QString headerLine(const BrowserState &state);
// The header's title: the result list's title, or the folder's name.
QString title(const BrowserState &state);

// Clicking a row: its storage becomes the filter, or the filter goes when it already was.
void toggleStorageFilter(BrowserState &state, const Storage &storage);

} // namespace ResultsInfoRows
