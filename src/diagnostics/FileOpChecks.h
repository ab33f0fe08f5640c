#pragma once

class FileOps;
class QString;
struct SelfTestContext;

// The self-test groups that drive the file-operation engine on the fixture tree.
void runFileOpBatchChecks(const SelfTestContext &context);   // the five-operation batch
void runDesktopTrashChecks(const SelfTestContext &context);   // refused trash, VELTO_DESKTOP_TRASH_TEST=1 only
void runCopyClashChecks(const SelfTestContext &context);     // copy onto an existing name
void runTrashUndoChecks(const SelfTestContext &context);     // trash and three undos
void runUndoIdentityChecks(const SelfTestContext &context);  // undo identity, queue and retry
void runCaseRenameChecks(const SelfTestContext &context);    // case-only rename and its undo
void runFileOpRegressionChecks(const SelfTestContext &context); // links, manifests, folder into itself

// Single checks of the groups above, on the item or engine given, so that a broken premise
// can be shown to fail them.
// "undo restored original tags": the item reads back no tag; tags that cannot be read fail.
void checkUndoRestoredTags(const QString &path);
// The case-only rename of "casetest.txt" (written into `folder`) on `ops`, and its undo,
// which runs only when the rename happened: otherwise the newest undo group is another's.
void runCaseRenameChecksWith(FileOps &ops, const QString &folder);
