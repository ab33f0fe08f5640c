#pragma once

#include "organize/FolderCompare.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What the compare sheet's copy and sync actions decide before anything is copied: which
// item goes into which folder, and what the person is asked first. Pure; any thread.
namespace CompareCopy {

enum class Direction { toRight, toLeft };

// What a pair's items were when compared: the source's stamp, and the stamp of what held
// its name in the destination folder (none: nothing did, or that side was not read there).
struct Expected
{
    std::optional<FileStamp> source;
    std::optional<FileStamp> destination;
    friend bool operator==(const Expected &, const Expected &) = default;
};

// One item to copy: the source item and the folder it goes into (it keeps its name), and
// what the comparison saw of both (copyRows and syncNewer fill it; copyPair does not).
struct Pair
{
    QString source;
    QString destinationFolder;
    Expected expected;

    Pair() = default;
    Pair(QString source, QString destinationFolder, Expected expected = {})
        : source(std::move(source))
        , destinationFolder(std::move(destinationFolder))
        , expected(std::move(expected))
    {
    }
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

// Whether a pair may still be copied as it was compared: the source is the item compared
// (device, inode, type, size, modification and change times), and `target`, the place its
// name takes in the destination, holds what it held then (nothing still nothing). An
// unknown source stamp counts as changed. Reads the disk, links not followed; any thread.
bool unchangedSinceCompare(const Pair &pair, const QString &target);

// The sources that right-before checks found changed, shared by the checks of one copy or
// sync (on the engines' workers) and the sheet (main thread). Any thread.
class ChangedItems
{
public:
    void add(const QString &source);
    QStringList sources() const;

private:
    mutable std::mutex m_lock;
    QStringList m_sources;
};

// The phrase the transfer's note names the items it left alone with.
QString changedPhrase(); // "changed since the compare"

// The check the copy engine makes right before each item of `pairs` and again before it
// replaces anything (TransferControl::ItemCheck): none when unchangedSinceCompare holds,
// else changedPhrase() and the source is added to `changed`. A source not among the pairs
// is never copied.
std::function<std::optional<QString>(const QString &source, const QString &target)>
itemCheck(const QList<Pair> &pairs, std::shared_ptr<ChangedItems> changed);

// What the person is told after a copy or sync left items alone: their paths relative to
// `roots`, at most 10 named.
Question leftAloneReport(const QStringList &sources, const Roots &roots);

} // namespace CompareCopy
