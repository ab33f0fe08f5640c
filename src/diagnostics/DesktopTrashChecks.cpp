// An item the ordinary trash may not move goes to the Trash through the desktop's file
// service (gio). Only with VELTO_DESKTOP_TRASH_TEST=1.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"
#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

void runDesktopTrashChecks(const SelfTestContext &context)
{
    if (qEnvironmentVariable("VELTO_DESKTOP_TRASH_TEST") != QLatin1String("1"))
        return;
    const QString root = context.root;
    const QString locked = root + QStringLiteral("/Locked.app");
    // Not created here: c2.txt must already be in the root when this runs.
    const QString c2 = root + QStringLiteral("/c2.txt");
    // The three names are kept in variables so that a check is reported under the same name
    // whether it runs or is skipped.
    const QString trashedCheck = QStringLiteral("locked item trashed through the desktop");
    const QString placeCheck = QStringLiteral("the desktop reported where it went");
    const QString undoCheck = QStringLiteral("undo put both back");
    if (findTool(QStringLiteral("gio")).isEmpty()) {
        const QString reason = QStringLiteral("gio (the desktop's file service) is not installed");
        selfTestSkip(trashedCheck, reason);
        selfTestSkip(placeCheck, reason);
        selfTestSkip(undoCheck, reason);
        return;
    }

    // The inner folder has to be made first, since mode 0555 takes away the right to add anything.
    // On Linux a folder without write permission cannot be moved to another parent by an ordinary
    // user, which is what blocks the ordinary trash.
    QDir().mkpath(locked + QStringLiteral("/Contents"));
    ::chmod(FileNames::toKernel(locked).constData(), 0555);
    const OpOutcome outcome =
        selfTestRun(FileOps::shared(), {FileOp::trash(locked), FileOp::trash(c2)}, QStringLiteral("Move 2 Items to Trash"));
    selfTestCheck(outcome.failed.isEmpty() && !existsOnDisk(locked) && !existsOnDisk(c2),
                  trashedCheck + QLatin1Char(' ') + selfTestList(failureMessages(outcome.failed)));

    const auto destination = lockedAppDestination(outcome.done);
    // gio reports no place in the Trash, so such an item also has no undo step.
    const bool placeUnknown = destination && !destination->second;
    // Two cases are kept apart: an entry without a place is skipped, while no entry at all goes on
    // to the else branch, where "nil" fails the pattern.
    if (placeUnknown) {
        selfTestSkip(placeCheck + QStringLiteral(" (nil)"), QStringLiteral("gio trash does not report where an item went"));
    } else {
        const QString path = destination && destination->second ? *destination->second : QStringLiteral("nil");
        // Accepts the home Trash and both per-volume forms, for example
        // ".Trash-1000/files/Locked.app". The name must be unchanged.
        static const QRegularExpression inTrash(QStringLiteral("/(Trash|\\.Trash/\\d+|\\.Trash-\\d+)/files/Locked\\.app$"));
        selfTestCheck(inTrash.match(path).hasMatch(), placeCheck + QStringLiteral(" (%1)").arg(path));
    }

    // The result is not used; what counts is whether the items are on disk again.
    selfTestUndoWait(FileOps::shared());
    if (placeUnknown)
        selfTestSkip(undoCheck, QStringLiteral("an item trashed through gio has no undo step"));
    else
        selfTestCheck(existsOnDisk(locked) && existsOnDisk(c2), undoCheck);

    ::chmod(FileNames::toKernel(locked).constData(), 0755);
    // Write permission has to be back by now, or Contents could not be deleted from inside the
    // folder.
    removeTreeQuietly(locked);
}
