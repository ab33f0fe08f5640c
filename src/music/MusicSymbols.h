#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The music player's symbols from the icon theme, by the names the views use:
// "shuffle", "backward.fill", "play.fill", "pause.fill", "forward.fill", "repeat",
// "repeat.1", "speaker.slash", "speaker.wave.1", "speaker.wave.2", "speaker.wave.3",
// "speaker.fill", "music.note", "list.bullet", "xmark", "exclamationmark.triangle.fill".
// With a colour, the symbol is drawn in that colour (the theme's symbolic icons are
// monochrome). Main thread.
QIcon musicSymbol(const QString &name, const QColor &color = {});

// The speaker for a volume: 0 or less "speaker.slash"; below 0.34 "speaker.wave.1"; below
// 0.67 "speaker.wave.2"; else "speaker.wave.3".
QString speakerSymbol(double volume);
