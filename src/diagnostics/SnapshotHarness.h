#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QImage;
class QWidget;
class Settings;
struct LaunchOptions;

// The launch snapshot harness, on when the launch option "VeltoSnapshot" names an output
// <name>: at +1.5 s it sizes the first window ("VeltoSize") and posts "veltoDebug" with the
// scenario read from the settings; with "VeltoClick" it clicks a point at
// +max(delay − 2, 2) s and again 1 s later; at +delay ("VeltoSnapshotDelay", 4 s) it waits
// for the developer probes still running, then writes <name>.txt (one line per window,
// "\n---\n", the state text of the tab that staged the scenario), the first visible window
// as the PNG <name>, a modal dialog over it as <name>-sheet.png, every other visible window
// wider than 150 px as <name>-win<j>.png and an open popup as <name>-popover.png, and ends
// the process: 0 when a picture was written, 1 (with a line on standard error) when none
// was. Pictures render the widgets themselves (no window manager frame), so they come out
// the same offscreen and on a display. Main thread.
namespace SnapshotHarness {

// Schedules the steps; `end` ends the process with a status (QCoreApplication::exit when
// not given).
void start(const LaunchOptions &options, Settings &settings, std::function<void(int status)> end = {});

// The steps, for tests and for start().
void configure(Settings &settings);
// The hit views' descriptions at `point` (window coordinates, y down from the top of the
// frame), innermost first; clicks there. Writes "hit: …" to <name>.click.txt.
void click(QPointF point, const QString &name);
// Writes the text and the pictures; returns the files written.
QStringList capture(const QString &name, Settings &settings);

// The application's top-level windows in a stable order: the windows of the browser tabs in
// the order they registered, then the others by type name and title. Hidden ones included.
QList<QWidget *> windowList();
// Whether a window is a modal dialog over another window (a sheet, on other desktops).
bool isSheet(const QWidget *window);
// The first visible window that is not a sheet or a popup; null for none.
QWidget *mainWindow();
// "(x, y, w, h)", each with one decimal.
QString rectText(const QRectF &rect);
// "<Type> visible=<bool> frame=<rect> title=<title>".
QString windowLogLine(const QWidget *window);
// The widget drawn at `scale` pixels per point; a null image when it cannot be made.
QImage render(QWidget *widget, double scale);

} // namespace SnapshotHarness
