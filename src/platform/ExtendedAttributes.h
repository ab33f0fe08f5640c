#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Extended attributes of files ("user.xdg.tags", "user.xdg.origin.url" …), read on the item
// itself, never through a symbolic link.
namespace ExtendedAttributes {

// The value of the attribute `name` of the item at `path`; nothing when the item has no
// such attribute or it cannot be read. Blocking; any thread.
std::optional<QByteArray> read(const QString &path, const char *name);

} // namespace ExtendedAttributes
