// A trash, then three undos one after the other: the tree is back as the fixture left it.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"
#include "platform/Tags.h"

void runTrashUndoChecks(const SelfTestContext &context)
{
    const QString root = context.root;
    const QString c2 = root + QStringLiteral("/c2.txt");
    FileOps &ops = FileOps::shared();
    const OpOutcome outcome = selfTestRun(ops, {FileOp::trash(c2)}, QStringLiteral("trash"));
    selfTestCheck(outcome.failed.isEmpty() && !existsOnDisk(c2), QStringLiteral("trash removed c2.txt"));

    selfTestUndoWait(ops);
    selfTestCheck(existsOnDisk(c2), QStringLiteral("undo restored trashed file"));

    selfTestUndoWait(ops);
    selfTestCheck(!existsOnDisk(root + QStringLiteral("/Invoices/b 2.md")) && !existsOnDisk(root + QStringLiteral("/Invoices/b copy.md")),
                  QStringLiteral("undo removed clash copy"));

    selfTestUndoWait(ops);
    selfTestCheck(existsOnDisk(root + QStringLiteral("/a.txt")), QStringLiteral("undo put a.txt back with its old name"));
    selfTestCheck(!existsOnDisk(root + QStringLiteral("/Invoices")), QStringLiteral("undo removed created folder"));
    checkUndoRestoredTags(root + QStringLiteral("/b.md"));
}

void checkUndoRestoredTags(const QString &path)
{
    // Tags that cannot be read (the item is gone, its disk keeps none) prove nothing.
    const std::optional<QStringList> tags = Tags::readIfReadable(path);
    selfTestCheck(tags && tags->isEmpty(), QStringLiteral("undo restored original tags"));
}
