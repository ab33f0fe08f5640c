#pragma once

#include <QString>

class QWidget;

// What one outside request or the saved session may open at most, and the note that says
// what was left out. Opening every one of 2,000 folders handed over, or of 400 saved
// windows, held the window for half a minute and took gigabytes.
namespace OpeningLimits {

// Folders and files one hand-over shows (a second `velto`, FileManager1).
inline constexpr int itemsPerHandOver = 20;
// Browser windows the saved session brings back at a start, and tabs in each of them.
inline constexpr int windowsPerStart = 10;
inline constexpr int tabsPerWindow = 20;

// "Velto showed 20 of the 2,000 items handed to it; the other 1,980 were left out."
QString handOverLeftOut(int shown, int asked);
// "Velto reopened 10 of the 400 windows from last time (the other 390 were left out) …"
QString sessionLeftOut(int windowsOpened, int windowsSaved, int tabsLeftOut);

// Traces `sentence` and shows it in a note over `window` (window-modal, never waited for).
void showNote(QWidget *window, const QString &sentence);

} // namespace OpeningLimits
