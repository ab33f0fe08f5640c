#pragma once

struct SelfTestContext;

// The self-test groups that drive the file-operation engine on the fixture tree.
void runFileOpBatchChecks(const SelfTestContext &context);   // the five-operation batch
void runDesktopTrashChecks(const SelfTestContext &context);   // refused trash, VELTO_DESKTOP_TRASH_TEST=1 only
void runCopyClashChecks(const SelfTestContext &context);     // copy onto an existing name
void runTrashUndoChecks(const SelfTestContext &context);     // trash and three undos
void runUndoIdentityChecks(const SelfTestContext &context);  // undo identity, queue and retry
void runCaseRenameChecks(const SelfTestContext &context);    // case-only rename and its undo
void runFileOpRegressionChecks(const SelfTestContext &context); // links, manifests, folder into itself
