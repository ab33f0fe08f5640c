#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Extended attributes of files ("user.xdg.tags", "user.xdg.origin.url" …), read on the item
// itself, never through a symbolic link.
namespace ExtendedAttributes {

// The value of the attribute `name` of the item at `path`; nothing when the item has no
// such attribute or it cannot be read. `error`, when given, tells the two apart: 0 when
// the value was read or the item has no such attribute, else the errno value (the item is
// missing, its disk keeps no attributes …). Blocking; any thread.
std::optional<QByteArray> read(const QString &path, const char *name, int *error = nullptr);

// Sets the attribute to exactly `value`, or removes it for none (an attribute that is not
// there counts as removed). 0 on success, else the errno value. Blocking; any thread.
int write(const QString &path, const char *name, const std::optional<QByteArray> &value);

} // namespace ExtendedAttributes
