// The folder compare's checks: two small trees that differ in known ways, compared with and
// without reading contents; a same-size, same-date pair with other bytes is a conflict; a row
// with a file on one side and a folder on the other is a folder row.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"
#include "organize/FolderCompare.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Finds a row by its path relative to the compared roots, such as "shared/edit.txt". The pointer
// leads into the caller's list, so it holds only while that list lives unchanged; it is null when
// no row matches.
const FolderCompare::Row *rowAt(const QList<FolderCompare::Row> &rows, const QString &path)
{
    for (const FolderCompare::Row &row : rows) {
        if (row.path == path)
            return &row;
    }
    return nullptr;
}

// A missing row gives an empty optional, which equals no status. A check that compares the result
// with a status therefore fails when the row is absent, with no null test of its own.
std::optional<FolderCompare::Status> compareRowStatus(const QList<FolderCompare::Row> &rows, const QString &path)
{
    const FolderCompare::Row *row = rowAt(rows, path);
    return row ? std::optional(row->status) : std::nullopt;
}

void setModified(const QString &path, const QDateTime &when)
{
    // ReadWrite matters here: opening with WriteOnly alone would empty the file and change the
    // size that the compare looks at. The file must be open for its time to be set.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// Both files hold four bytes and get the same date, so only their contents differ. The row must
// then be different with no newer side, as nothing tells which of the two should win.
void runCompareCloseDatesCheck(const SelfTestContext &context)
{
    const QString left = context.root + QStringLiteral("/conflict-left");
    const QString right = context.root + QStringLiteral("/conflict-right");
    QDir().mkpath(left);
    QDir().mkpath(right);
    selfTestWriteText(left + QStringLiteral("/same-size.txt"), QStringLiteral("aaaa"));
    selfTestWriteText(right + QStringLiteral("/same-size.txt"), QStringLiteral("bbbb"));
    // Taken once and used for both sides; two separate readings of the clock could differ.
    const QDateTime now = QDateTime::currentDateTime();
    setModified(left + QStringLiteral("/same-size.txt"), now);
    setModified(right + QStringLiteral("/same-size.txt"), now);

    // The third argument is what makes the compare read contents. Without it a pair like this one,
    // equal in size and date, would count as the same.
    const QList<FolderCompare::Row> rows = FolderCompare::compare(left, right, true, false).rows;
    const FolderCompare::Row *row = rowAt(rows, QStringLiteral("same-size.txt"));
    selfTestCheck(row && row->status == FolderCompare::Status::different && !row->newerSide(),
                  QStringLiteral("compare: content difference with close dates is shown as a conflict"));
}

void runCompareChecks(const SelfTestContext &context)
{
    using Status = FolderCompare::Status;
    const QString left = context.root + QStringLiteral("/cmp-left");
    const QString right = context.root + QStringLiteral("/cmp-right");
    QDir().mkpath(left + QStringLiteral("/shared"));
    QDir().mkpath(right + QStringLiteral("/shared"));
    // The folder exists on the left only and has a file two levels down, so the check can tell one
    // row for the whole folder from a row for each item inside it.
    QDir().mkpath(left + QStringLiteral("/only-left-dir/deep"));
    selfTestWriteText(left + QStringLiteral("/only-left-dir/deep/f.txt"), QStringLiteral("x"));
    selfTestWriteText(left + QStringLiteral("/shared/same.txt"), QStringLiteral("same"));
    selfTestWriteText(right + QStringLiteral("/shared/same.txt"), QStringLiteral("same"));
    selfTestWriteText(left + QStringLiteral("/shared/edit.txt"), QStringLiteral("abcd"));
    selfTestWriteText(right + QStringLiteral("/shared/edit.txt"), QStringLiteral("wxyz"));
    // 11 bytes on the right against 5 on the left. The size alone settles this pair, so its dates
    // are left as they fall.
    selfTestWriteText(right + QStringLiteral("/shared/size.txt"), QStringLiteral("longer text"));
    selfTestWriteText(left + QStringLiteral("/shared/size.txt"), QStringLiteral("short"));
    selfTestWriteText(right + QStringLiteral("/right.txt"), QStringLiteral("r"));
    const QDateTime now = QDateTime::currentDateTime();
    // Dates are set after all the writing, because a later write would move them again. For
    // edit.txt this leaves "abcd" and "wxyz" with equal size and date, a difference that only
    // reading can find.
    for (const QString &side : {left, right}) {
        setModified(side + QStringLiteral("/shared/same.txt"), now);
        setModified(side + QStringLiteral("/shared/edit.txt"), now);
    }

    // First pass, without reading contents: one-sided items, sizes and dates have to be enough.
    const QList<FolderCompare::Row> byDate = FolderCompare::compare(left, right, false, false).rows;
    selfTestCheck(compareRowStatus(byDate, QStringLiteral("only-left-dir")) == Status::leftOnly
                      && !rowAt(byDate, QStringLiteral("only-left-dir/deep/f.txt")),
                  QStringLiteral("compare: one-sided folder listed once"));
    selfTestCheck(compareRowStatus(byDate, QStringLiteral("right.txt")) == Status::rightOnly,
                  QStringLiteral("compare: right-only file"));
    selfTestCheck(compareRowStatus(byDate, QStringLiteral("shared/size.txt")) == Status::different,
                  QStringLiteral("compare: size difference"));
    selfTestCheck(compareRowStatus(byDate, QStringLiteral("shared/edit.txt")) == Status::same,
                  QStringLiteral("compare: same size and time counts as same without content check"));

    // The same trees again, now with contents read. edit.txt turns from same to different, while
    // same.txt must stay same, which shows that reading does not simply mark every pair as
    // different.
    const QList<FolderCompare::Row> byContents = FolderCompare::compare(left, right, true, false).rows;
    selfTestCheck(compareRowStatus(byContents, QStringLiteral("shared/edit.txt")) == Status::different
                      && compareRowStatus(byContents, QStringLiteral("shared/same.txt")) == Status::same,
                  QStringLiteral("compare: content hashing tells edit.txt apart"));
}

void runCompareRegressionCheck(const SelfTestContext &)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Built by hand, with no disk involved. The left entry is a file of 10 bytes and the right one
    // a folder, so an answer taken from the left side alone would be wrong.
    FolderCompare::Row row;
    row.path = QStringLiteral("item");
    row.status = FolderCompare::Status::different;
    row.left = FolderCompare::Entry{false, false, 10, now, {}, {}};
    row.right = FolderCompare::Entry{true, false, 0, now, {}, {}};
    selfTestCheck(row.isDir(), QStringLiteral("v1.2.5 Compare: mixed file/folder Row reports isDir = true"));
}
