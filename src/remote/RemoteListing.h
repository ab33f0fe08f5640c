#pragma once

#include "remote/RemoteShell.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// A folder on an ssh server is listed by one run of a fixed POSIX script (needing only sh,
// printf, uname and a BSD stat or a GNU find) that prints NUL-terminated records: the folder
// it ended up in, the server's system name, then per entry its type letter, size, modified
// time (seconds since 1970, a fraction allowed) and name, TAB-separated, the name last (so it
// may hold tabs and line feeds). Type letters: "d" a folder or a link to one, "l" any other
// link, "f" anything else.

// One entry of a remote listing. Names are the server's exact bytes in FileNames' form
// (a byte that is not UTF-8 is one escaped code unit), so they can be sent back unchanged.
struct RemoteEntry
{
    QString name;     // never empty, never "." or "..", never holding "/"
    bool isDirectory = false;
    bool isLink = false;
    qint64 size = 0;  // 0 when the field did not read
    std::optional<QDateTime> modified; // UTC; none when the field did not read

    // "Folder", "Alias" for a link, "<EXT> file" for a name with an extension, "Document".
    QString kindName() const;
    // -1 for a folder (folders sort before files by size), else `size`.
    qint64 sortSize() const { return isDirectory ? -1 : size; }
    // `modified`, or the earliest date when there is none.
    QDateTime modifiedSortDate() const;

    friend bool operator==(const RemoteEntry &, const RemoteEntry &) = default;
};
size_t qHash(const RemoteEntry &entry, size_t seed = 0);

struct RemoteListing
{
    QString folder; // the server's working folder after the change of folder
    QString system; // `uname -s`: "Linux", "Darwin" …
    QList<RemoteEntry> entries; // in the order of the output
    // More entries came than were kept: `entries` are the first ones.
    bool cut = false;
};

// What one listing reads at most. A server decides how much it sends; Velto decides how much
// of it it keeps. The defaults hold folders of a couple of hundred thousand entries.
struct RemoteListingLimits
{
    qint64 bytes = qint64(32) << 20; // of the script's output
    qsizetype entries = 250'000;
    double seconds = RemoteShell::defaultTimeLimit;
};

// The listing script. Its one argument is the folder; empty or "~" lists the home folder,
// "~/x" a folder below it. A folder it cannot enter prints "Can't open <folder>" on standard
// error and exits 3, with nothing on standard output.
const QString &remoteListingScript();

// The output of the listing script. Records are split at NUL (at line feeds when there is no
// NUL at all). Nothing when fewer than two records came (a failed or cut-off run). Entry
// records that do not parse are skipped, and so is a name that came before. Output that was
// cut off (`complete` false) loses what follows its last separator: a record cut in two would
// be a wrong name. At most `maxEntries` entries are kept; the listing is `cut` when more came.
// O(n) in the output's size. Any thread.
std::optional<RemoteListing> parseRemoteListing(QByteArrayView output, bool complete = true,
                                                qsizetype maxEntries = std::numeric_limits<qsizetype>::max());
// One entry record: split at its first three tabs. Nothing for fewer than four fields and for
// a name that is empty, ".", ".." or holds "/" (it would reach outside the folder here).
std::optional<RemoteEntry> parseRemoteEntry(QByteArrayView record);

// The script that adds up disk usage: its arguments are the folder, then the names.
const QString &remoteDiskUsageScript();
// The bytes of `du -sk` output: the sum of each line's first field times 1024; lines that do
// not read are skipped. Pure.
qint64 parseDiskUsage(QByteArrayView output);
// The disk usage of the named items of `folder` on the host; 0 when nothing could be measured.
// Blocking (one ssh run, 40 seconds at most): call it on a worker.
qint64 remoteDiskUsage(const QString &target, const QString &folder, const QStringList &names);

// Where a fetched remote file is kept: `cacheRoot` + "/" + the display host ("/" made "_") +
// the remote folder, and the name below it. Nothing when the result would lie outside the
// cache root (a host or folder with "..", a name that is no single path component). Pure.
std::optional<QString> remoteCacheFolder(const QString &cacheRoot, const QString &target, const QString &folder);
std::optional<QString> remoteCacheFile(const QString &cacheRoot, const QString &target, const QString &folder,
                                       const QString &name);
// $XDG_CACHE_HOME/Velto/Remote.
QString remoteCacheRoot();
