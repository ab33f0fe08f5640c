#pragma once

#include "organize/FolderCompare.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the compare sheet's copy and sync actions decide before anything is copied: which
// item goes into which folder, and what the person is asked first. Pure; any thread.
namespace CompareCopy {

enum class Direction { toRight, toLeft };

// One item to copy: the source item and the folder it goes into (it keeps its name).
struct Pair
{
    QString source;
    QString destinationFolder;
    friend bool operator==(const Pair &, const Pair &) = default;
};

// The roots the rows were compared under.
struct Roots
{
    QString left;
    QString right;
};

// The pair for a row path copied in `direction`: source root + path into the destination
// root + the path's folder (the root itself for an item directly under it).
Pair copyPair(const QString &path, Direction direction, const Roots &roots);

// The pairs grouped by destination folder (standardized), folders in the order they first
// appear, each group's pairs in input order.
QList<std::pair<QString, QList<Pair>>> groupSourcesByFolder(const QList<Pair> &pairs);

// A question for the person: the message, the informative text and the buttons, the
// default first; a question with one button only informs.
struct Question
{
    QString message;
    QString informative;
    QStringList buttons;
};

// Copying chosen rows: the candidates have an entry on the source side (rows without one are
// left out); `replacing` counts those that also have one on the destination side.
struct RowCopy
{
    QList<Pair> pairs;
    int replacing = 0;
    // "Replace 2 items on the right?" when something is replaced; none otherwise.
    std::optional<Question> question;
};
RowCopy copyRows(const QList<FolderCompare::Row> &rows, Direction direction, const Roots &roots);

// Sync newer both ways: one-sided items to the other side, and for different files whose
// dates are more than 2 seconds apart the newer one over the older. Folders never replace
// or are replaced; undecided rows (different, dates too close) are counted and left alone.
struct Sync
{
    QList<Pair> pairs;
    int undecided = 0;
    // What to ask or say first; none when there is nothing to do.
    std::optional<Question> question;
    // Why a sync is refused, a sentence; none when it may go on. A side that was not read
    // whole is refused: its missing items may only be unread.
    std::optional<Question> refusal;
};
Sync syncNewer(const QList<FolderCompare::Row> &rows, const Roots &roots, const FolderCompare::Side &left,
               const FolderCompare::Side &right);

// "1 item" or "3 items".
QString items(int count);

} // namespace CompareCopy
