/*
 * Builds the table that ties each group of checks to its batch, its slot and the function that
 * runs it. The runner takes the table by reference, sorts it by slot, keeps the rows of the wanted
 * batch and calls their functions with the shared fixture context. Adding a group takes a function
 * with the common signature, a declaration visible here and one row. The rows may stand in any
 * order, except that rows with the same slot run in the order in which they are listed.
 */
#include "diagnostics/SelfTest.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/RenameDateChecks.h"
#include "diagnostics/TransferChecks.h"

// These functions are declared here by hand; the others in the table come from the included
// headers. The parameter type must match the definition: a declaration with another one still
// compiles here, and the mistake shows only when the program is linked.
void runArrangeChecks(const SelfTestContext &);
void runListingChecks(const SelfTestContext &);
void runTreeColumnsWatcherChecks(const SelfTestContext &);
void runDuplicateChecks(const SelfTestContext &context);
void runActivityLogChecks(const SelfTestContext &context);
// This group, the storage filter and the drag recognition share slot 1518, so their rows decide
// that they run in this order. The drive-space questions of the same batch run before them at
// 1501, although their row stands further down.
void runStorageChecks(const SelfTestContext &context);
void runStorageFilterChecks(const SelfTestContext &context);
// Slot 1600 is the highest, so this line comes after the checks of all other groups, both in a
// full run and in a run of the listing batch.
void runSearchInfo(const SelfTestContext &context);
void runDriveSpaceChecks(const SelfTestContext &context);
void runFutureDateRegressionCheck(const SelfTestContext &context);
void runTopmostPathChecks(const SelfTestContext &context);
void runPlanValidationChecks(const SelfTestContext &context);
void runChainedPlanChecks(const SelfTestContext &context);
void runPathArgumentCheck(const SelfTestContext &context);
// The privacy checks are spread over the run: these at slot 900, the refusals at 1520 and the
// regressions at 1521. In a full run groups of other batches come between them, so they cannot
// count on following each other directly.
void runPrivacyChecks(const SelfTestContext &context);
void runPrivacyRefusalChecks(const SelfTestContext &context);
void runImageReadingChecks(const SelfTestContext &context);
void runChatReplyRegressionCheck(const SelfTestContext &context);
void runPrivacyRegressionChecks(const SelfTestContext &context);
void runAIAllowlistChecks(const SelfTestContext &context);
void runAIHistoryChecks(const SelfTestContext &context);
void runAIErrorTextChecks(const SelfTestContext &context);
void runLocalEndpointChecks(const SelfTestContext &context);
void runPathBarSelfTest(const SelfTestContext &context);
void runWorkspaceChecks(const SelfTestContext &context);
void runWebDAVMountChecks(const SelfTestContext &context);
void runTransferChecks(const SelfTestContext &context);
void runTransferSafetyChecks(const SelfTestContext &context);
void runSshConfigCheck(const SelfTestContext &context);
void runRemoteParsingChecks(const SelfTestContext &context);
void runQuotingAndViewChecks(const SelfTestContext &context);
void runSendRounds(const SelfTestContext &context);
// This group and the next two are each the only one in their batch (conversions, archives and
// music), so a run of one of these batches calls a single function.
void runConversionGroup(const SelfTestContext &context);
void runArchiveChecks(const SelfTestContext &context);
void runMusicQueueChecks(const SelfTestContext &context);
// The rename groups all belong to the organize batch and run at 1509 (this one), 1520 (the date)
// and 1521 (the chain). They get the same fixture root, so each needs file or folder names of its
// own there.
void runRenameChecks(const SelfTestContext &context);
void runRenameChainChecks(const SelfTestContext &context);
void runDragChecks(const SelfTestContext &context);
void runCompareCloseDatesCheck(const SelfTestContext &context);
void runCompareChecks(const SelfTestContext &context);
void runCompareRegressionCheck(const SelfTestContext &context);
// The two mail groups hold the neighbouring slots 1514 and 1515 and make up the whole mail batch.
void runMailDetectionChecks(const SelfTestContext &context);
void runDorvaneImportChecks(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its batch and
// slot; the runner orders them. tests/diagnostics/CMakeLists.txt reads the batches from the
// lines below (a line starting with {"batch", SelfTestSlot::), one test for each.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    // Built on the first call and kept for the rest of the process. A row gives batch, slot, name
    // and function in the order of the struct's fields. "arrange and group" is listed first but
    // runs at 1507, long after "folder listing" at 100. Names must differ across all batches, as
    // the runner counts a repeated one as a failure. A mistyped batch is not caught here: it
    // simply forms a batch of its own, which a full run includes and a run of the intended batch
    // leaves out.
    static const std::vector<SelfTestGroup> groups = {
        {"listing", SelfTestSlot::Arrange, QStringLiteral("arrange and group"), runArrangeChecks},
        {"listing", SelfTestSlot::Listing, QStringLiteral("folder listing"), runListingChecks},
        {"listing", SelfTestSlot::TreeColumnsWatcher, QStringLiteral("tree and columns cache"), runTreeColumnsWatcherChecks},
        {"organize", SelfTestSlot::Duplicates, QStringLiteral("duplicate finder"), runDuplicateChecks},
        // The history-repair checks print before the error texts of the same slot.
        {"ai", SelfTestSlot::AIHistory, QStringLiteral("AI history repair"), runAIHistoryChecks},
        {"ai", SelfTestSlot::AIHistory, QStringLiteral("AI error texts"), runAIErrorTextChecks},
        {"listing", SelfTestSlot::PathBar, QStringLiteral("path copy formats and the path menu"), runPathBarSelfTest},
        {"organize", SelfTestSlot::CompareCloseDates, QStringLiteral("compare close dates"), runCompareCloseDatesCheck},
        {"organize", SelfTestSlot::Rename, QStringLiteral("batch rename"), runRenameChecks},
        {"organize", SelfTestSlot::Compare, QStringLiteral("folder compare"), runCompareChecks},
        {"listing", SelfTestSlot::ActivityLog, QStringLiteral("activity log"), runActivityLogChecks},
        {"listing", SelfTestSlot::Workspace, QStringLiteral("workspaces"), runWorkspaceChecks},
        {"remote", SelfTestSlot::WebDAVMount, QStringLiteral("webdav mount"), runWebDAVMountChecks},
        {"storage", SelfTestSlot::Storage, QStringLiteral("storage"), runStorageChecks},
        {"storage", SelfTestSlot::Storage, QStringLiteral("storage filter"), runStorageFilterChecks},
        {"storage", SelfTestSlot::Storage, QStringLiteral("drag recognition"), runDragChecks},
        {"fileops", SelfTestSlot::Batch, QStringLiteral("file-operation batch"), runFileOpBatchChecks},
        {"fileops", SelfTestSlot::DesktopTrash, QStringLiteral("refused trash through the desktop"), runDesktopTrashChecks},
        {"fileops", SelfTestSlot::CopyClash, QStringLiteral("copy clash"), runCopyClashChecks},
        {"fileops", SelfTestSlot::TrashUndo, QStringLiteral("trash and three undos"), runTrashUndoChecks},
        {"fileops", SelfTestSlot::UndoIdentity, QStringLiteral("undo identity, queue and retry"), runUndoIdentityChecks},
        {"ai", SelfTestSlot::PlanValidation, QStringLiteral("plan validation"), runPlanValidationChecks},
        {"ai", SelfTestSlot::ChainedPlan, QStringLiteral("chained plan"), runChainedPlanChecks},
        {"ai", SelfTestSlot::PrivacyExtract, QStringLiteral("privacy filter"), runPrivacyChecks},
        {"remote", SelfTestSlot::Transfers, QStringLiteral("transfers"), runTransferChecks},
        {"remote", SelfTestSlot::SshConfig, QStringLiteral("ssh configuration hosts"), runSshConfigCheck},
        {"remote", SelfTestSlot::SendRounds, QStringLiteral("send rounds to VELTO_SENDTEST"), runSendRounds},
        {"remote", SelfTestSlot::RemoteParsing, QStringLiteral("remote parsing and quoting"), runRemoteParsingChecks},
        {"archives", SelfTestSlot::ArchiveViewMemory, QStringLiteral("archive extraction and view memory"), runArchiveChecks},
        {"conversions", SelfTestSlot::Conversions, QStringLiteral("conversions and single-file archives"), runConversionGroup},
        {"remote", SelfTestSlot::TransferSafety, QStringLiteral("transfer safety"), runTransferSafetyChecks},
        {"ai", SelfTestSlot::AIAllowlist, QStringLiteral("AI allow-list and secret paths"), runAIAllowlistChecks},
        {"music", SelfTestSlot::MusicQueue, QStringLiteral("music queue"), runMusicQueueChecks},
        {"ai", SelfTestSlot::PrivacyVision, QStringLiteral("privacy refusals"), runPrivacyRefusalChecks},
        {"ai", SelfTestSlot::PrivacyVision, QStringLiteral("image reading"), runImageReadingChecks},
        {"fileops", SelfTestSlot::PrivacyVision, QStringLiteral("case-only rename undo"), runCaseRenameChecks},
        {"ai", SelfTestSlot::PrivacyVision, QStringLiteral("local AI endpoint"), runLocalEndpointChecks},
        {"organize", SelfTestSlot::PrivacyVision, QStringLiteral("rename date insertion"), runRenameDateChecks},
        {"remote", SelfTestSlot::PrivacyVision, QStringLiteral("shell quoting and folder views"), runQuotingAndViewChecks},
        {"ai", SelfTestSlot::Regressions, QStringLiteral("chat reply parsing"), runChatReplyRegressionCheck},
        {"ai", SelfTestSlot::Regressions, QStringLiteral("privacy regressions"), runPrivacyRegressionChecks},
        {"fileops", SelfTestSlot::Regressions, QStringLiteral("file-operation regressions"), runFileOpRegressionChecks},
        {"organize", SelfTestSlot::Regressions, QStringLiteral("batch rename chain"), runRenameChainChecks},
        {"organize", SelfTestSlot::Regressions, QStringLiteral("compare row kinds"), runCompareRegressionCheck},
        {"organize", SelfTestSlot::Regressions, QStringLiteral("future date grouping"), runFutureDateRegressionCheck},
        {"listing", SelfTestSlot::Regressions, QStringLiteral("topmost items"), runTopmostPathChecks},
        {"listing", SelfTestSlot::Regressions, QStringLiteral("path arguments"), runPathArgumentCheck},
        {"listing", SelfTestSlot::SearchInfo, QStringLiteral("search information line"), runSearchInfo},
        {"storage", SelfTestSlot::DriveSpace, QStringLiteral("drive-space questions"), runDriveSpaceChecks},
        {"mail", SelfTestSlot::MailDetection, QStringLiteral("mail detection"), runMailDetectionChecks},
        {"mail", SelfTestSlot::DorvaneImport, QStringLiteral("Dorvane import"), runDorvaneImportChecks},
    };
    // The reference stays valid after the call because the list is static; the runner relies on
    // this when it sorts pointers to the rows instead of copies.
    return groups;
}
