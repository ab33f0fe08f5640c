#pragma once

#include "platform/Paths.h" // the path helpers every file operation uses
#include "platform/SystemError.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Small file-system services shared by the file operations, undo and their neighbours.
// None keeps state; each works on the file system on the calling thread. Paths are
// absolute local paths.

// Who an object is, from one statx of its path without following links.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    double created = 0; // birth time in seconds since 1970; 0 where the file system keeps none

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The fingerprint of a created file or tree. Folders record size and time 0, so adding,
// removing, renaming or changing anything inside changes the manifest, while a folder's
// own modification time does not.
struct TreeManifest
{
    struct Item
    {
        bool isDirectory = false; // a link to a folder is not one
        FileIdentity identity;
        qint64 size = 0;
        double modified = 0;

        friend bool operator==(const Item &, const Item &) = default;
    };

    // Relative path below the root ("" is the root itself, "sub/file.txt" below it).
    QMap<QString, Item> items;

    friend bool operator==(const TreeManifest &, const TreeManifest &) = default;
};

// The free place in `folder` for `name` (numbered " 2", " 3" … or " copy", " copy 2" …
// when `duplicating`); a dangling link occupies its name. Only the last extension counts:
// "archive.tar.gz" becomes "archive.tar 2.gz". The name may be taken again before it is
// used: callers create with RENAME_NOREPLACE, O_EXCL or mkdir and choose again on EEXIST
// (see placeAtFreeName).
QString uniqueDestination(const QString &folder, const QString &name, bool duplicating);

// Tags trimmed of blanks and tabs, empty ones dropped, case-insensitive repeats dropped
// (the first stays), order kept.
QStringList normalizeTags(const QStringList &tags);

// Removes the item permanently and ignores every failure; for staging items only.
void removeItemQuietly(const QString &path);

// Where placeAtFreeName put the item, or why it could not.
struct PlacedItem
{
    QString path;
    SystemError error;
};

// Chooses a free name with uniqueDestination and hands it to `place`, which must create
// or move exclusively (RENAME_NOREPLACE, O_EXCL, mkdir). When another item appeared
// under the chosen name in the meantime (`place` fails with EEXIST), it chooses again,
// so nothing is ever overwritten. Only that clash at the name itself is tried again: the
// copier reports a clash inside a tree with FileCopier::namesMeet, which another name
// would not cure.
PlacedItem placeAtFreeName(const QString &folder, const QString &name, bool duplicating,
                           const std::function<SystemError(const QString &candidate)> &place);
