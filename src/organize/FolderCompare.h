#pragma once

#include "core/CancellationFlag.h"
#include "organize/FileStamp.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folder comparison behind the compare sheet and its copy and sync: two trees are walked,
// their items paired by relative path, and every path that needs attention gets a row: only
// on the left, only on the right, different, or the same. It only reads the disk, keeps no
// state and is run off the main thread by its caller.
//
// What it promises beyond the pairing:
// - Links are never followed: a symbolic link is an item of its own, compared by where it
//   points. The roots themselves may be links.
// - A side that could not be read whole is said so (Side), with the folders it could not
//   list; items there are never taken for missing ones by the caller's sync.
// - A file that cannot be read whole is never called the same as another.
namespace FolderCompare {

enum class Status { leftOnly, rightOnly, different, same };
constexpr Status allStatuses[] = {Status::leftOnly, Status::rightOnly, Status::different, Status::same};

// "leftOnly" … "same"; none for any other text.
QString rawValue(Status status);
std::optional<Status> statusFromRaw(const QString &raw);
// "Only in Left", "Only in Right", "Different", "Same".
QString label(Status status);
// The symbol's name (OrganizeGlyphs) and its colour.
QString symbol(Status status);
QColor color(Status status);

// What one side knows of a relative path.
struct Entry
{
    bool isDir = false;    // a folder (a package is not one: it is compared as one item)
    bool isLink = false;   // a symbolic link, never followed
    qint64 size = 0;       // bytes: the file's size; a package's files together; 0 when unknown
    QDateTime modified;    // the content modification date; the distant past when unknown
    QString linkTarget;    // where a link points, as it is written
    // The item itself as the walk saw it (links not followed), for a copy to check right
    // before it runs that nothing changed since; none when it could not be read.
    std::optional<FileStamp> stamp;

    friend bool operator==(const Entry &, const Entry &) = default;
};

struct Row
{
    QString path;                // relative to both roots, "/" between components
    Status status = Status::same;
    std::optional<Entry> left;   // none: not on the left
    std::optional<Entry> right;
    QString note;

    // A folder on either side (a file on one side and a folder on the other is a folder row).
    bool isDir() const;
    // Which copy is newer by date: true the left, false the right; none when a side is
    // missing or the dates are no more than 2 seconds apart.
    std::optional<bool> newerSide() const;
    // "Choose which side to keep" for a different row without a newer side, else the note.
    QString displayNote() const;

    // Rows are the same row when path and status are.
    friend bool operator==(const Row &a, const Row &b) { return a.path == b.path && a.status == b.status; }
};

// How completely one side was read.
struct Side
{
    bool listed = false;      // the root could be opened as a folder
    QStringList unreadable;   // folders (relative paths, "" for the root's own listing) that
                              // could not be listed whole; at most `maxReported`
    int unreadableCount = 0;  // all of them
    bool capped = false;      // the walk stopped at `entryCap` entries
    bool complete() const { return listed && unreadableCount == 0 && !capped; }
};

struct Result
{
    QList<Row> rows;
    Side left;
    Side right;
};

// One side's walk: every item below the root by relative path.
struct Listing
{
    QHash<QString, Entry> entries;
    Side side;
};

constexpr int entryCap = 200000;
constexpr int maxReported = 20;

// Walks `root` (hidden items only with `hidden`; the contents of packages never), up to
// `cap` entries. Blocking; any thread.
Listing listTree(const QString &root, bool hidden, int cap = entryCap, const CancellationFlag *flag = nullptr);

// Compares the trees under `left` and `right`. Equal sizes are compared byte for byte with
// `contents`, else by date (more than 2 seconds apart: different). Rows come in tree order:
// each folder's items sorted as names are (case-insensitive, digits by value), a folder's
// contents after it; a subtree on one side only is one row for its top. Blocking and slow:
// the walks and the reading run on several threads of its own. A set flag ends it early
// with what it has.
Result compare(const QString &left, const QString &right, bool contents, bool hidden,
               const CancellationFlag *flag = nullptr);

// The SHA-256 of a regular file's bytes (64 lower-case hexadecimal characters); none for
// anything else, or when a read fails.
std::optional<QString> contentHash(const QString &path);

} // namespace FolderCompare
