#pragma once

#include "fileops/FileOp.h"
#include "platform/MountTable.h"

#include <QString>

// The one rule that decides what a plan of the assistant may change: the person's own
// files in the home folder (not its hidden top-level folders, where programs keep their
// settings and keys) and whatever lies on a mounted volume. The rule judges where a path
// really leads: symbolic links, dangling ones included, and ".." are resolved first, so no
// link can carry a change elsewhere. Paths compare exactly, letter case included (Linux
// file systems tell case apart).
// Every function reads the file system on the calling thread (lstat, readlink) and keeps
// no state but the home folder; any thread.

// The home folder with its links resolved, without a trailing slash. Computed once per
// process, on first use.
QString realHomeFolder();

// Where `path` (absolute) leads: links and ".." resolved; below the deepest item that
// exists, the missing rest appended as written, so a place that does not exist yet is
// judged by where it would land.
QString canonicalPathForAIChange(const QString &path);

// The places the rule allows: the home folder (links resolved) and the volumes of a mount
// table. `current()` is this process's; tests make their own.
struct AIChangeArea
{
    QString home;
    MountTable mounts;

    static AIChangeArea current();
};

// Whether an AI plan may change the item at `path` (or create it there).
bool isAllowedForAIChange(const QString &path);
bool isAllowedForAIChange(const QString &path, const AIChangeArea &area);

// Whether every place the operation changes is allowed: the item it acts on, and the new
// path it makes (a new folder, a rename's new name, a moved or copied item inside its
// destination). Names are judged as the engine cleans them, so what is checked is exactly
// what would happen.
bool isOpAllowedForAIChange(const FileOp &op);
bool isOpAllowedForAIChange(const FileOp &op, const AIChangeArea &area);
