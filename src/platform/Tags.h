#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Tags live in the extended attribute "user.xdg.tags" as comma-separated names, order kept
// (a tag never holds a comma). The attribute is read and written on the item itself,
// never through a symbolic link. Tag bytes that are not UTF-8 (written by another program)
// go through FileNames, so a tag Velto does not change is written back byte for byte.
namespace Tags {

inline constexpr char attributeName[] = "user.xdg.tags";

// The names in `value`, in order, blanks trimmed, empty pieces dropped.
QStringList parse(const QByteArray &value);
QByteArray serialize(const QStringList &tags);

// The item's tags; empty when it has none or they cannot be read.
QStringList read(const QString &path);
// The item's tags, empty when it has none; nothing when they cannot be read (the item is
// missing, or its disk keeps no tags): for a check that must not take "unreadable" for
// "untagged".
std::optional<QStringList> readIfReadable(const QString &path);

// Writes `tags` (removes the attribute when the list is empty). Returns an error sentence
// for the person, empty on success; a file system without user attributes says so, and a
// tag holding a comma is refused before anything is written.
QString write(const QString &path, const QStringList &tags);

// The attribute's exact value; none when the item has no tags (or they cannot be read).
std::optional<QByteArray> readAttribute(const QString &path);
// Sets the attribute to exactly `value`, or removes it for none. An error sentence, or empty.
QString writeAttribute(const QString &path, const std::optional<QByteArray> &value);

} // namespace Tags
