#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The host aliases of the person's ssh configuration, for the Send To menu and the lists of
// servers. Only literal names count: a pattern (with "*", "?" or "!") names no one host.
// A name that begins with "-" is dropped, so no alias can ever be read as an option of ssh.
// Include directives are not followed.
namespace SshConfig {

// The aliases of every "Host" line of `text`, in order of appearance, duplicates dropped.
// Keywords are case-insensitive and may be followed by blanks or "=", names may be quoted,
// and "#" starts a comment. Pure.
QStringList parseHosts(const QByteArray &text);

// The aliases of ~/.ssh/config (or `path`): read without blocking on a FIFO, at most 1 MB,
// links followed as ssh follows them; empty when the file is missing or unreadable. Reads
// the disk: call it off the main thread where a slow home folder would stall the window.
QStringList hosts(const QString &path = QString());

} // namespace SshConfig
