#pragma once

#include <QList>
#include <QString>

#include <optional>

// The texts of "Copy Path As": what the crumb menu of the path bar puts on the clipboard for
// one item. Pure string work apart from reading the home folder and, for `cdCommand` when
// the caller does not know, asking the disk whether the path is a folder. Any thread.

// In the order of the submenu.
enum class PathCopyKind {
    pathname,
    tilde,
    shellQuoted,
    fileURL,
    name,
    nameNoExtension,
    parentPath,
    markdownLink,
    cdCommand,
};

namespace PathCopyKinds {
const QList<PathCopyKind> &allCases();
// "pathname", "tilde", …: the kind's stable name.
QString rawValue(PathCopyKind kind);
// The submenu's title ("Path with Tilde"); empty for `pathname`, which the menu names itself.
QString title(PathCopyKind kind);
} // namespace PathCopyKinds

// One format of `path` (absolute; a trailing "/" is ignored). `isDirectory` says whether the
// path is a folder: a folder's file URL ends in "/" and "cd" goes into it, a file's "cd"
// goes to its parent; none asks the disk (links followed) for `cdCommand` and `fileURL`.
// `home` is the home folder without a trailing "/".
QString pathCopyString(const QString &path, PathCopyKind kind, std::optional<bool> isDirectory = std::nullopt);
QString pathCopyString(const QString &path, PathCopyKind kind, std::optional<bool> isDirectory, const QString &home);

// The text in single quotes, every "'" inside written '\'' and every byte that is not UTF-8
// made by the shell ('"$(printf '\351')"'): a POSIX shell reads it back as exactly the
// text's bytes, whatever it holds (spaces, "$", line breaks, dashes).
QString shellQuoted(const QString &text);

// "file://" and the path's bytes percent-encoded (letters, digits and -._~!$&'()*+,/:;=@
// stay), with a trailing "/" for a folder. Undecodable names keep their bytes.
QString fileUrlString(const QString &path, bool isDirectory);
