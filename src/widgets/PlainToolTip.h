#pragma once

#include <QString>

// A tooltip that Qt shows literally. Qt takes a tooltip for rich text when its first line
// looks like markup, and rich text loads what it names (<img src="/dev/zero"> reads
// forever), so a name, a path or a server's words become tooltips through here. Text that
// Qt would show as plain anyway is returned as it is; any thread.
QString plainToolTip(const QString &text);
