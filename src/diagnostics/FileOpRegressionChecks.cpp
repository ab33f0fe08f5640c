// Regression checks of the file-operation engine: dangling links are items, manifests do
// not walk through a link to a folder, and a folder never moves into itself.
#include "convert/ArchiveActions.h"
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

void runFileOpRegressionChecks(const SelfTestContext &context)
{
    const QString links = context.root + QStringLiteral("/v125-links");
    FileOps &ops = FileOps::shared();
    QDir().mkpath(links);
    const QString broken = links + QStringLiteral("/broken-link");
    const QString renamed = links + QStringLiteral("/renamed-link");
    ::symlink("/nonexistent/v125/target", FileNames::toKernel(broken).constData());
    selfTestCheck(existsOnDisk(broken), QStringLiteral("v1.2.5 FileOps: existsOnDisk detects broken symlink"));

    const OpOutcome renameOutcome = selfTestRun(ops, {FileOp::rename(broken, QStringLiteral("renamed-link"))}, QStringLiteral("Link Rename"));
    const bool linkRenamed = renameOutcome.failed.isEmpty() && existsOnDisk(renamed) && !existsOnDisk(broken);
    selfTestCheck(linkRenamed, QStringLiteral("v1.2.5 FileOps: broken symlink rename succeeded"));
    // Without the rename there is nothing of ours to undo: the shared stack's newest group
    // belongs to someone else, and the link would read as restored untouched.
    selfTestCheck(linkRenamed && selfTestUndoWait(ops) && existsOnDisk(broken) && !existsOnDisk(renamed),
                  QStringLiteral("v1.2.5 FileOps: broken symlink rename undo restored original link"));

    const QString target = links + QStringLiteral("/real-target");
    QDir().mkpath(target);
    selfTestWriteText(target + QStringLiteral("/inner.txt"), QStringLiteral("secret"));
    const QString linkToDir = links + QStringLiteral("/symlink-to-dir");
    ::symlink(FileNames::toKernel(target).constData(), FileNames::toKernel(linkToDir).constData());
    QStringList keys = FileOps::treeManifest(linkToDir).items.keys();
    std::sort(keys.begin(), keys.end());
    selfTestCheck(keys == QStringList{QString()},
                  QStringLiteral("v1.2.5 FileOps.treeManifest: does not traverse symlinked directory (%1)").arg(selfTestList(keys)));

    const QString dashed = links + QStringLiteral("/-m.txt");
    selfTestWriteText(dashed, QStringLiteral("dash"));
    QFuture<QStringList> compressed = ArchiveActions::compress(ops, {dashed});
    selfTestWait([&] { return compressed.isFinished(); }, 120'000);
    selfTestCheck(QFileInfo::exists(links + QStringLiteral("/-m.txt.zip")),
                  QStringLiteral("v1.2.5 FileOps.compress: file starting with '-' compresses safely"));

    const OpOutcome selfMove = selfTestRun(ops, {FileOp::move(target, target)}, QStringLiteral("Self Move"));
    selfTestCheck(selfMove.done.isEmpty() && !selfMove.failed.isEmpty(), QStringLiteral("v1.2.5 FileOps: moving folder into itself refused"));
}
