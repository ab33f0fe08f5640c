#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The headless end-to-end self test ("velto --selftest"). The runner makes a fixture
// folder "VeltoSelfTest-XXXXXXXX" in the home folder, runs the registered groups in slot
// order, prints the summary, removes the folder and returns the exit status.
// "velto --selftest=BATCH" runs only the groups of one batch, in a fixture of its own, so
// the batches can run side by side (tests/diagnostics/CMakeLists.txt runs each as a test).
// Everything here runs on the main thread.

struct SelfTestContext
{
    QString root; // the fixture folder, without a trailing slash
    QString home; // the home folder it lives in
};

struct SelfTestGroup
{
    // The batch the group runs in: a stable id of lowercase letters and hyphens. A batch's
    // groups must not lean on what the groups of other batches leave behind.
    QString batch;
    int slot;           // position in the run; see SelfTestSlot
    QString name;       // for the reader of the code; printed only when listed twice
    std::function<void(const SelfTestContext &)> run;
};

// Where each group runs. The main run's groups come first, then the extras in their
// fixed order, then the search line; groups that share a slot keep their listed order.
namespace SelfTestSlot {
enum : int {
    Listing = 100,
    Batch = 200,
    DesktopTrash = 300,
    CopyClash = 400,
    TrashUndo = 500,
    Duplicates = 600,
    PlanValidation = 700,
    ChainedPlan = 800,
    PrivacyExtract = 900,
    Transfers = 1000,
    SshConfig = 1100,
    ArchiveViewMemory = 1200,
    Conversions = 1300,
    SendRounds = 1400,
    // The extras: 1500 + their step.
    DriveSpace = 1501,
    AIHistory = 1502,
    AIAllowlist = 1503,
    TransferSafety = 1504,
    UndoIdentity = 1505,
    CompareCloseDates = 1506,
    Arrange = 1507,
    PathBar = 1508,
    Rename = 1509,
    Compare = 1510,
    RemoteParsing = 1511,
    ActivityLog = 1512,
    TreeColumnsWatcher = 1513,
    MailDetection = 1514,
    DorvaneImport = 1515,
    Workspace = 1516,
    WebDAVMount = 1517,
    Storage = 1518,
    MusicQueue = 1519,
    PrivacyVision = 1520,
    Regressions = 1521,
    SearchInfo = 1600,
};
}

// The groups of this build, in any order (the runner orders them by slot).
const std::vector<SelfTestGroup> &selfTestGroups();

// Runs the self test with those of `groups` that belong to `batch` (all of them when it
// is empty) and returns 0 when nothing failed, else 1. A batch no group has fails.
int runSelfTest(const std::vector<SelfTestGroup> &groups, const QString &batch = {});

// Prints "PASS  name" or "FAIL  name"; a failure counts.
void selfTestCheck(bool ok, const QString &name);
// Prints "FAIL  text" and counts it: a group's own setup failure.
void selfTestFail(const QString &text);
// Prints "INFO  text"; never counted.
void selfTestInfo(const QString &text);
// Prints "SKIP check: reason"; never counted. For checks that cannot run on this machine.
void selfTestSkip(const QString &check, const QString &reason);
// Failures counted so far in this process.
qint64 selfTestFailures();

// Keeps the event loop running until `done` answers true or `timeoutMs` passes.
// Returns whether `done` answered true.
bool selfTestWait(const std::function<bool()> &done, int timeoutMs);

// ["a", "b \"q\""]: the list format of check lines.
QString selfTestList(const QStringList &items);
// Removes `path` and everything under it; errors are ignored. Never follows links.
void removeTreeQuietly(const QString &path);
QStringList lastPathComponents(const QStringList &paths);
