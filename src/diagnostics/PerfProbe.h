#pragma once

#include <QMutex>
#include <QString>

#include <optional>

class BrowserState;
class QWidget;
class Settings;

// Developer probes that drive one browser pane from the snapshot harness's scenario and
// write a log to a file. Started only from a pane's "veltoDebug" handling; nothing cancels
// them; a probe whose pane goes away ends without writing.
namespace PerfProbe {

// One measuring run's shared record. Three parties touch it: the scenario (main thread),
// the watchdog thread, and ping() (main thread). `lock` guards `running`, `maxGap`, `total`
// and `log`; it is never held across a wait. `phase` is written by the scenario and read by
// ping(), both on the main thread, so the lock does not guard it.
class Pinger
{
public:
    QMutex lock;
    bool running = true;
    double maxGap = 0; // seconds: the longest answer seen
    double total = 0;  // seconds: the sum of answers over stallThreshold
    QString log;       // "  <phase> <ms>ms\n" per answer over stallThreshold
    QString phase = QStringLiteral("start");

    static constexpr double stallThreshold = 0.05;

    // The watchdog thread's body: while `running`, asks the main thread to answer (one
    // question in flight at a time), waits for the answer, then pauses 10 ms. Returns once
    // it reads `running` false after an answer.
    void run();
    // The main-thread half of one question asked at `sentAt` (monotonic seconds).
    void ping(double sentAt);
    // Takes one answer's gap into the record; called with `lock` held.
    void record(const QString &phase, double gap);
};

// Monotonic seconds, as the watchdog and the scenario read them. Any thread.
double monotonicSeconds();
// User plus system CPU seconds of the whole process so far. Any thread.
double processCpuSeconds();

// "items=%d view=%s cpu=%.2fs wall=%.2fs maxStall=%.0fms stallTotal=%.0fms\n".
QString summaryLine(int items, const QString &view, double cpu, double wall, double maxGap, double total);

// The measured scenario on `state`, as a script on the main thread: wait for the listing
// (40 × 250 ms at most), hide the side panel when "VeltoPerfNoPanel" is set in `settings`,
// wait 2 s, then with the watchdog running select 20 of the captured items (every 7th,
// 150 ms apart), write "user.velto.perfprobe" on the folder shown 10 times 150 ms apart and
// remove it, wait 1 s, and write the summary line and the stall lines to `outputPath`
// (UTF-8, replaced atomically). A write that fails is reported on standard error and in the
// debug trace. Returns at once.
void runScenario(BrowserState &state, const QString &outputPath, Settings &settings);

// The preview key probe (window/KeyProbe.cpp): selections and key presses in `window`
// with the shared preview panel, a state record after each step, written to `outputPath`.
// Returns at once.
void runKeyProbe(BrowserState &state, QWidget *window, const QString &outputPath);

// How many probes of this process have not ended yet; the snapshot capture waits for them.
int runningProbes();
// For the probes' own bookkeeping: one probe began, one ended. Main thread.
void probeStarted();
void probeEnded();

// Writes `text` to `path` (UTF-8, atomically). An error sentence, or empty on success.
QString writeLog(const QString &path, const QString &text);
// writeLog, and a failure reported on standard error and in the debug trace as
// "<probe>: <sentence>".
void writeLogReporting(const QString &probe, const QString &path, const QString &text);

} // namespace PerfProbe
