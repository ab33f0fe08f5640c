#pragma once

#include "core/CancellationFlag.h"
#include "fileops/FileOp.h"
#include "organize/RenameRules.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Between the rule set and the disk: the preview says, for every item of a batch, what its
// new name would be and whether that name can be used; the plan turns the usable rows into
// the renames that the file-operation engine runs as one undoable change.

// One row of a preview.
struct RenamePreview
{
    QString path;                   // the item at its current place
    QString newName;                // the name the rules give it, cleaned as a rename cleans
                                    // names (FileOps::cleanName); the current name when the
                                    // rules fail
    std::optional<QString> problem; // why it cannot be renamed; none: it can

    friend bool operator==(const RenamePreview &, const RenamePreview &) = default;
};

// What the preview needs of the disk, read once for a batch (the rules then change as
// often as a person types, the items do not): for each item whether the rules see a
// folder and its dates; for each parent folder the names it holds, folded (foldedName).
struct RenameFacts
{
    struct Item
    {
        QString path;
        QString name;
        QString foldedName;
        bool isFolder = false; // a folder that is not a package
        std::optional<QDateTime> modified;
        std::optional<QDateTime> created;
        int folder = 0;        // index into `folders`
    };
    QList<Item> items;
    QStringList folders;              // each parent folder once, standardized
    QList<QSet<QString>> folderNames; // the folded names in each; empty when unreadable
    // The items' own names as collision keys (folder and folded name), made once.
    QSet<std::pair<int, QString>> heldNames;

    // Reads the facts of `paths` (absolute), in order: one statx per item (links not
    // followed; an item that cannot be read counts as a file without dates) and one listing
    // per parent folder, hidden entries included. Blocking: call it off the main thread.
    // O(n) besides the listings. Stops early, with what it has, when the flag is set.
    static RenameFacts read(const QStringList &paths, const CancellationFlag *flag = nullptr);
};

// The problem texts of a preview row.
namespace RenameProblems {
QString invalidPattern(const QString &description); // "Pattern isn't valid: " + description
QString emptyName();       // "Name would be empty"
QString slash();           // "Names can't contain /"
QString nulCharacter();    // "Names can't contain a NUL character"
QString tooLong();         // "Name is too long"
QString sameNewName();     // "Another item gets this name too"
QString exists(const QString &name); // "“name” already exists here"
} // namespace RenameProblems

// One row per item of `facts`, in order. Pure: no disk access. `now` is the date inserted
// when an item has none of the kind asked for, and for "today". O(n) with hashing.
//
// A row's name is judged by the rule every rename uses: blanks and line breaks around it
// go; nothing left, "." or ".." is an empty name; a NUL character, then "/", is refused; more than 255
// bytes is too long. Then collisions, compared as the most lenient case-insensitive disk
// compares names (foldedName), whatever disk the folder is on: two usable rows with the
// same name in one folder are both flagged; a name another item of the folder outside the
// batch holds is flagged, and so is a name an item of the batch holds and keeps (it is
// not renamed, or cannot be); a name a renamed item of the batch holds now is free (the
// plan moves it out of the way), and an item may change only the case of its own name.
QList<RenamePreview> renamePreview(const RenameFacts &facts, const RenameRules &rules,
                                   const QDateTime &now = QDateTime::currentDateTime());
// Reads the facts and previews them, on the calling thread (blocking).
QList<RenamePreview> renamePreview(const QStringList &paths, const RenameRules &rules);

// Whether a row renames its item: no problem, and a name that differs from the current
// one (exactly: a change of case counts).
bool renamesItem(const RenamePreview &row);

// The renames that carry out the usable rows, as one batch for FileOps::run with
// `allOrNothing`. An item whose new name another item of the batch holds now, or whose
// name another item wants, or that only changes case, first goes to a temporary name
// ".velto-rename-XXXXXXXX-<name>" (eight upper-case hexadecimal digits; the name cut so the
// whole stays within 255 bytes); all temporary renames come first, then the final ones,
// which name the items by their paths before the batch (the engine follows them).
// Empty when nothing is to be renamed. Pure.
QList<FileOp> renamePlan(const QList<RenamePreview> &rows);

// A name as case-insensitive disks compare it, taking the widest of them so that no clash
// is missed: canonically decomposed (casefolded ext4 and f2fs folders normalize names),
// upper-cased (FAT and exFAT compare upper-case forms: "ſ" and "s", "ı" and "i" meet
// there) and case-folded (ext4 and f2fs fold: "ß" and "ss" meet there). ASCII names only
// go to lower case. Pure; any thread.
QString foldedName(const QString &name);

// The names in `folder`, hidden ones included, folded; empty when it cannot be read.
// Blocking.
QSet<QString> foldedNamesInFolder(const QString &folder);
