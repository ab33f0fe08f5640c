#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ssh servers the person has configured: the aliases on the "Host" lines of
// ~/.ssh/config and of the files it includes, for the sidebar's servers, Connect to Server
// and Send To.
//
// Only literal names count: a pattern (with "*" or "?") or a negation ("!name") names no one
// host, and a name that begins with "-" is dropped, so no alias can ever reach ssh as an
// option. The keyword counts in any letter case and may be followed by blanks or "="; names
// may be quoted; "#" starts a comment. Every other keyword is ignored, except "Include",
// which is followed as ssh follows it: "~" is the home folder, a relative path lies in
// ~/.ssh, patterns are expanded in name order, at most 16 levels deep.

// The aliases of the Host lines of `text`, in order of first appearance, each once. Includes
// are not followed here. Pure.
QStringList parseSSHConfigHosts(const QByteArray &text);

// The aliases of ~/.ssh/config (or `path`) and the files it includes, in order, each once;
// empty when the file is missing or unreadable. Files are read without blocking on a FIFO,
// at most 1 MB each. The result is kept for the process behind a lock and read again only
// when a file read for it, or a folder an include pattern looked into, changed (modification
// time or size). Touches the disk: call it off the main thread (a home on a network mount may
// hang). Thread-safe.
QStringList sshConfigHosts(const QString &path = QString());
