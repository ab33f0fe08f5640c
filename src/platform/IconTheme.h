#pragma once

#include <QIcon>
#include <QStringList>

// Icons from the freedesktop icon theme. When the desktop names no theme (a bare session,
// the offscreen platform), Adwaita stands behind it so that every name still finds an icon.
namespace IconTheme {

// The first of `names` that the theme has; an empty icon when none is there.
// Main thread (QIcon's theme loader is not thread-safe).
QIcon icon(const QStringList &names);

} // namespace IconTheme
