#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Tags live in the extended attribute "user.xdg.tags" as comma-separated names, order kept
// (a tag never holds a comma). The attribute is read and written on the item itself,
// never through a symbolic link.
namespace Tags {

inline constexpr char attributeName[] = "user.xdg.tags";

// The names in `value`, in order, blanks trimmed, empty pieces dropped.
QStringList parse(const QByteArray &value);
QByteArray serialize(const QStringList &tags);

// The item's tags; empty when it has none or they cannot be read.
QStringList read(const QString &path);

// Writes `tags` (removes the attribute when the list is empty). Returns an error sentence
// for the person, empty on success; a file system without user attributes says so.
QString write(const QString &path, const QStringList &tags);

} // namespace Tags
