#pragma once

#include <QString>

// The checks made before an item is copied or moved into a folder: by the pane's paste and
// drop, the shelf and folder compare before they queue a job, and by the copy and move
// engine again right before each item (the file system may have changed meanwhile).
// Absolute paths; any thread; a few lstat calls each.

// Whether `item` may be copied (or, with `move`, moved) into `folder`: never into itself or
// into its own subtree, and for a move not into the folder that already holds it. The
// paths are compared as the kernel sees them: every link in `folder` and in the folders
// above `item` is resolved (`item` itself stays the item, even when it is a link), so a
// folder is refused also when a link leads from its subtree back to it.
bool canTransferInto(const QString &item, const QString &folder, bool move);

// Whether `item` lies directly in `folder`, paths compared as canTransferInto compares them.
bool liesInFolder(const QString &item, const QString &folder);

// Whether `folder` already holds something named as `item` (a dangling link counts); false
// when `item` lies in `folder` itself, since then it is the item holding its own name.
bool nameExistsInFolder(const QString &item, const QString &folder);
