#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The host names of the user's ssh configuration (~/.ssh/config): every name on a "Host"
// line, in order, each once, leaving out patterns (with "*", "?" or "!"). Included files
// are not followed.

// The names in the configuration text. Pure.
QStringList parseSshConfigHosts(const QByteArray &text);

// The names in the file at `path` (~/.ssh/config when empty); read again only when its
// modification time or size changed. Blocking file-system call: call it off the main
// thread (a home on a network mount may hang). Thread-safe.
QStringList sshConfigHosts(const QString &path = {});
