#pragma once

#include "fileops/FileOp.h"

#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class FileOps;

// Change plans: the assistant never changes files itself. Its `propose_plan` call becomes
// a Plan of checked items; the person reviews it, switches items off, and applies it as
// one undoable batch of FileOps. Plain values, built and used on the main thread.

// What an item was when the plan was made, from one lstat of its path (links not followed):
// Apply compares it with the disk so that an item replaced or edited since is left alone.
struct ItemStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    bool isDirectory = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // None when nothing is at `path`. Any thread.
    static std::optional<ItemStamp> of(const QString &path);
    // The same object, and for a file the same size and modification time. A folder counts
    // as the same while it is the same folder, whatever changed inside it.
    bool sameItemAs(const ItemStamp &now) const;

    friend bool operator==(const ItemStamp &, const ItemStamp &) = default;
};

// One operation of a plan. An item that cannot be carried out keeps the reason in `issue`
// and starts switched off; switching it on never makes it applicable.
struct PlanItem
{
    QUuid id;
    FileOp op;
    bool enabled = false;         // starts true exactly when there is no issue
    std::optional<QString> issue; // a short sentence for the review sheet
    // The item the operation works on as it was when the plan was made; none for new
    // folders and for items that an earlier item of the plan makes.
    std::optional<ItemStamp> seen;

    friend bool operator==(const PlanItem &, const PlanItem &) = default;
};

// Over the first four fields, in order.
size_t qHash(const PlanItem &item, size_t seed = 0);

struct Plan
{
    QUuid id;
    QString summary;
    QList<PlanItem> items; // in the order the enabled operations run

    // Reads the `operations` of a propose_plan call (JSON objects with "op", "path" and the
    // rest) into a checked plan. Relative paths are read inside `baseFolder` (the folder the
    // person is in). New folders in existing places come first, so later items may use
    // them; an item may act on what an earlier accepted item of the same plan makes.
    // Never fails: every problem becomes an item's issue. Reads the file system (existence,
    // links) on the calling thread.
    static Plan parseOperations(const QString &summary, const QJsonArray &operations, const QString &baseFolder);

    // The operations that run when the person applies the plan: enabled items without an
    // issue whose operation the allow-list still accepts now (a link made since the plan
    // was proposed drops an item silently). In item order.
    QList<FileOp> applicableOps() const;

    // What Apply does now: applicableOps(), less the items whose item has gone or changed
    // since the plan was made (each with the sentence that says so). Reads the disk; any
    // thread. In item order.
    struct Checked
    {
        QList<FileOp> ops;
        QList<std::pair<FileOp, QString>> skipped;
    };
    Checked checkedOps() const;

    // "AI: " and the first 40 characters of the summary: the undo group's label.
    QString undoLabel() const;

    // Runs applicableOps() on `engine` as one undoable batch labelled undoLabel(); one undo
    // reverses it and the activity log holds it as one entry. The future finishes on the
    // main thread with the batch's outcome.
    QFuture<OpOutcome> apply(FileOps &engine) const;
};

// The one rule by which a path typed by the model or the person becomes a path: blanks
// and line breaks around it ignored; a "file://" URL names its file; "~" and "~/…" are the
// home folder with its links resolved; an absolute path stays; anything else, also a name
// that begins with "~" and another character, lies inside `baseFolder`. The result is
// standardized ("." and ".." applied to the text; links are not resolved). Never fails.
QString resolvePathArgument(const QString &text, const QString &baseFolder);
// The same rule with `home` standing for "~" as given (links not resolved).
QString resolvePathArgument(const QString &text, const QString &baseFolder, const QString &home);
