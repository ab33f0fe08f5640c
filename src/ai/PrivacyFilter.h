#pragma once

#include "core/FileItem.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What never goes to the assistant, whatever the person lets it read: keys, credentials,
// password stores and keyrings, the data of browsers and mail, the settings folders of
// developer and AI tools, and Velto's own settings and history (the API key lives there).
// Everything that hands names or contents to the AI asks here first; each caller words
// its own refusal. Matching ignores letter case, so it errs toward private.
// Paths are absolute local paths.

// Whether the AI must not see the item at `path`, judged by the path alone: a private
// folder anywhere in it (a backup copy on another disk is as private as the original), a
// secret file name (shell and REPL histories among them: a token typed once stays there),
// an environment file, a key-file extension. Never touches the file system. Pure; any
// thread. O(length of the path).
bool isPrivatePath(const QString &path);

// isPrivatePath of `path`, or of the place its symbolic links lead to when that differs
// (a harmless-looking link to a key is private). Reads the file system; any thread.
bool isPrivateResolvingSymlinks(const QString &path);

// The items the AI may see, in order: each judged like isPrivateResolvingSymlinks. Each
// folder's links are resolved once, so an item that is no link costs string work only;
// only links are read. For listings and search results. Any thread.
QList<FileItem> withoutPrivateItems(const QList<FileItem> &items);
// The same for plain paths (search hits, paths to show): one lstat per path.
QStringList withoutPrivatePaths(const QStringList &paths);

// A private key is private whatever it is called ("id_rsa.bak", "notes.txt"), and so is a
// file that holds a credential (a copy of ~/.aws/credentials as "aws-backup.txt"): what the
// readers of contents also ask before anything of a file goes to the AI.
// How many bytes from a file's start are judged: a key or a credentials file is a few
// kilobytes, and a key inside a JSON or YAML file comes early.
inline constexpr qsizetype secretProbeBytes = 16 * 1024;
// Whether `bytes` hold a private key: a block whose label names one ("-----BEGIN RSA
// PRIVATE KEY-----", "-----BEGIN OPENSSH PRIVATE KEY-----", "-----BEGIN ENCRYPTED PRIVATE
// KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----", SSH.com's "---- BEGIN SSH2 ENCRYPTED
// PRIVATE KEY ----"), anywhere (a key inside a JSON or YAML file counts), or a PuTTY key
// file ("PuTTY-User-Key-File-" at the start of a line). Pure; any thread. O(size).
bool holdsPrivateKey(QByteArrayView bytes);
bool holdsPrivateKey(const QString &text);
// Whether `bytes` (UTF-8) hold a private key or a credential (holdsCredentials): the one
// test of contents that every path of a file's text to the AI asks (read_file, search
// hits, summaries, text recognised in images). Pure; any thread. O(size).
bool holdsSecret(QByteArrayView bytes);
bool holdsSecret(const QString &text);
// The first secretProbeBytes of the open file `fd` (fewer when it is shorter), read from
// its start without moving its offset; empty when nothing can be read.
QByteArray fileHead(int fd);
// holdsSecret of the head of the item at `path` when it is a regular file (opened without
// blocking, so a FIFO put there meanwhile is never waited on); false for anything else.
// Any thread.
bool fileHoldsSecret(const QString &path);
