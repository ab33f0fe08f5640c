#pragma once

#include "remote/RemoteListing.h"

#include <QString>

#include <optional>

class TransferControl;

// The copies of remote files opened here: the cache root, then the display host ("/" made
// "_"), then the remote folder, then the name (remoteCacheFile). Every folder below the root
// is opened by its bare name without following a link (made 0700 when missing); a link or a
// file standing where a folder belongs can only be in the cache, and is removed beneath its
// folder's descriptor. A copy is checked and replaced by its exact bytes beneath its folder's
// descriptor, so a name that is not UTF-8 finds its own copy again.
namespace RemoteCache {

struct Request
{
    QString root;   // the cache root
    QString target; // the ssh target
    QString folder; // the remote folder
    QString name;   // the remote file's exact name
    std::optional<RemoteEntry> known; // its listing entry, when the listing has it
};

struct Fetched
{
    std::optional<QString> path;  // the copy, when there is one
    std::optional<QString> error; // a sentence, when there is none
    bool reused = false;          // the copy was fresh; the server was not asked
};

// The copy of `request.name`: the one already here when it is as large as the listing says
// and not older than it (and the entry is no link), else fetched anew over it.
// Blocking (one ssh run at most): call it on a worker.
Fetched fetch(const Request &request, TransferControl &control);

} // namespace RemoteCache
