#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Settings;

// The developer and hand-over options read once at start-up from the settings, where a
// "-Key value" pair on the command line wins for the run (see Settings). Paths may begin
// with "~".
struct LaunchOptions
{
    std::optional<QString> folder;   // "VeltoFolder": the first browser window's folder
    std::optional<QString> play;     // "VeltoPlay": a folder whose audio files play, muted
    std::optional<QString> snapshot; // "VeltoSnapshot": the snapshot run's name; present = snapshot mode
    double snapshotDelay = 4;        // "VeltoSnapshotDelay", seconds; snapshot mode only
    bool dark = false;               // "VeltoDark"; snapshot mode only
    std::optional<QPointF> click;    // "VeltoClick" ("x,y"); snapshot mode only

    static LaunchOptions read(const Settings &settings);
    // The point of a "VeltoClick" value: split at every ",", empty pieces dropped, pieces that
    // are not plain numbers dropped (a blank counts against a piece); exactly two must remain.
    static std::optional<QPointF> parseClick(const QString &text);

    // The size of a "VeltoSize" value ("WxH"), split at "x" the same way.
    static std::optional<QSizeF> parseSize(const QString &text);

    // The scenario the snapshot harness stages, read now from the settings: the 17 entries
    // "panel", "view", "select", "ask", "palette", "question", "filter", "transfers",
    // "remote", "remotePath", "expand", "columns", "sheet", "window", "smart", "storage",
    // "mail" from "VeltoPanel", "VeltoView" … "VeltoMail". Texts are QString (empty when
    // absent), counts qint64 (0), switches bool (false); "remotePath" is a QString only when
    // "VeltoRemotePath" is set, else an invalid QVariant.
    static QVariantMap scenarioEntries(const Settings &settings);
    // "VeltoSnapshotScale": pixels per point of the snapshot pictures, 2 when absent; a value
    // that is not a finite number from 0.1 to 8 reads as 2.
    static double snapshotScale(const Settings &settings);

    bool snapshotMode() const { return snapshot.has_value(); }
    // When the click and the capture of a snapshot run happen, in seconds after launch.
    double clickDelay() const { return std::max(snapshotDelay - 2, 2.0); }
};

// The paths on the command line, for the hand-over: every argument that is neither a
// "-Key value" pair nor a "--flag" (after "--" every argument counts), relative ones made
// absolute against `workingFolder`; file URIs (as desktop entries pass them) become paths,
// other URIs ("scheme://…") are dropped. Pure.
QStringList handedOverPaths(const QStringList &arguments, const QString &workingFolder);
