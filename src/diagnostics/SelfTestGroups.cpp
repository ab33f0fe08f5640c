#include "diagnostics/SelfTest.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/RenameDateChecks.h"
#include "diagnostics/TransferChecks.h"

void runArrangeChecks(const SelfTestContext &);
void runListingChecks(const SelfTestContext &);
void runTreeColumnsWatcherChecks(const SelfTestContext &);
void runDuplicateChecks(const SelfTestContext &context);
void runActivityLogChecks(const SelfTestContext &context);
void runStorageChecks(const SelfTestContext &context);
void runStorageFilterChecks(const SelfTestContext &context);
void runSearchInfo(const SelfTestContext &context);
void runDriveSpaceChecks(const SelfTestContext &context);
void runFutureDateRegressionCheck(const SelfTestContext &context);
void runTopmostPathChecks(const SelfTestContext &context);
void runPlanValidationChecks(const SelfTestContext &context);
void runChainedPlanChecks(const SelfTestContext &context);
void runPathArgumentCheck(const SelfTestContext &context);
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
void runConversionGroup(const SelfTestContext &context);
void runArchiveChecks(const SelfTestContext &context);
void runMusicQueueChecks(const SelfTestContext &context);
void runRenameChecks(const SelfTestContext &context);
void runRenameChainChecks(const SelfTestContext &context);
void runDragChecks(const SelfTestContext &context);
void runCompareCloseDatesCheck(const SelfTestContext &context);
void runCompareChecks(const SelfTestContext &context);
void runCompareRegressionCheck(const SelfTestContext &context);
void runMailDetectionChecks(const SelfTestContext &context);
void runDorvaneImportChecks(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::Arrange, QStringLiteral("arrange and group"), runArrangeChecks},
        {SelfTestSlot::Listing, QStringLiteral("folder listing"), runListingChecks},
        {SelfTestSlot::TreeColumnsWatcher, QStringLiteral("tree and columns cache"), runTreeColumnsWatcherChecks},
        {SelfTestSlot::Duplicates, QStringLiteral("duplicate finder"), runDuplicateChecks},
        // The history-repair checks print before the error texts of the same slot.
        {SelfTestSlot::AIHistory, QStringLiteral("AI history repair"), runAIHistoryChecks},
        {SelfTestSlot::AIHistory, QStringLiteral("AI error texts"), runAIErrorTextChecks},
        {SelfTestSlot::PathBar, QStringLiteral("path copy formats and the path menu"), runPathBarSelfTest},
        {SelfTestSlot::CompareCloseDates, QStringLiteral("compare close dates"), runCompareCloseDatesCheck},
        {SelfTestSlot::Rename, QStringLiteral("batch rename"), runRenameChecks},
        {SelfTestSlot::Compare, QStringLiteral("folder compare"), runCompareChecks},
        {SelfTestSlot::ActivityLog, QStringLiteral("activity log"), runActivityLogChecks},
        {SelfTestSlot::Workspace, QStringLiteral("workspaces"), runWorkspaceChecks},
        {SelfTestSlot::WebDAVMount, QStringLiteral("webdav mount"), runWebDAVMountChecks},
        {SelfTestSlot::Storage, QStringLiteral("storage"), runStorageChecks},
        {SelfTestSlot::Storage, QStringLiteral("storage filter"), runStorageFilterChecks},
        {SelfTestSlot::Storage, QStringLiteral("drag recognition"), runDragChecks},
        {SelfTestSlot::Batch, QStringLiteral("file-operation batch"), runFileOpBatchChecks},
        {SelfTestSlot::DesktopTrash, QStringLiteral("refused trash through the desktop"), runDesktopTrashChecks},
        {SelfTestSlot::CopyClash, QStringLiteral("copy clash"), runCopyClashChecks},
        {SelfTestSlot::TrashUndo, QStringLiteral("trash and three undos"), runTrashUndoChecks},
        {SelfTestSlot::UndoIdentity, QStringLiteral("undo identity, queue and retry"), runUndoIdentityChecks},
        {SelfTestSlot::PlanValidation, QStringLiteral("plan validation"), runPlanValidationChecks},
        {SelfTestSlot::ChainedPlan, QStringLiteral("chained plan"), runChainedPlanChecks},
        {SelfTestSlot::PrivacyExtract, QStringLiteral("privacy filter"), runPrivacyChecks},
        {SelfTestSlot::Transfers, QStringLiteral("transfers"), runTransferChecks},
        {SelfTestSlot::SshConfig, QStringLiteral("ssh configuration hosts"), runSshConfigCheck},
        {SelfTestSlot::SendRounds, QStringLiteral("send rounds to VELTO_SENDTEST"), runSendRounds},
        {SelfTestSlot::RemoteParsing, QStringLiteral("remote parsing and quoting"), runRemoteParsingChecks},
        {SelfTestSlot::ArchiveViewMemory, QStringLiteral("archive extraction and view memory"), runArchiveChecks},
        {SelfTestSlot::Conversions, QStringLiteral("conversions and single-file archives"), runConversionGroup},
        {SelfTestSlot::TransferSafety, QStringLiteral("transfer safety"), runTransferSafetyChecks},
        {SelfTestSlot::AIAllowlist, QStringLiteral("AI allow-list and secret paths"), runAIAllowlistChecks},
        {SelfTestSlot::MusicQueue, QStringLiteral("music queue"), runMusicQueueChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("privacy refusals"), runPrivacyRefusalChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("image reading"), runImageReadingChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("case-only rename undo"), runCaseRenameChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("local AI endpoint"), runLocalEndpointChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("rename date insertion"), runRenameDateChecks},
        {SelfTestSlot::PrivacyVision, QStringLiteral("shell quoting and folder views"), runQuotingAndViewChecks},
        {SelfTestSlot::Regressions, QStringLiteral("chat reply parsing"), runChatReplyRegressionCheck},
        {SelfTestSlot::Regressions, QStringLiteral("privacy regressions"), runPrivacyRegressionChecks},
        {SelfTestSlot::Regressions, QStringLiteral("file-operation regressions"), runFileOpRegressionChecks},
        {SelfTestSlot::Regressions, QStringLiteral("batch rename chain"), runRenameChainChecks},
        {SelfTestSlot::Regressions, QStringLiteral("compare row kinds"), runCompareRegressionCheck},
        {SelfTestSlot::Regressions, QStringLiteral("future date grouping"), runFutureDateRegressionCheck},
        {SelfTestSlot::Regressions, QStringLiteral("topmost items"), runTopmostPathChecks},
        {SelfTestSlot::Regressions, QStringLiteral("path arguments"), runPathArgumentCheck},
        {SelfTestSlot::SearchInfo, QStringLiteral("search information line"), runSearchInfo},
        {SelfTestSlot::DriveSpace, QStringLiteral("drive-space questions"), runDriveSpaceChecks},
        {SelfTestSlot::MailDetection, QStringLiteral("mail detection"), runMailDetectionChecks},
        {SelfTestSlot::DorvaneImport, QStringLiteral("Dorvane import"), runDorvaneImportChecks},
    };
    return groups;
}
