// Undo never removes what it did not make, queued undos run one group at a time, and a
// blocked undo stays on the stack until the obstacle is gone.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"

#include <QDir>
#include <QFile>

#include <memory>

void runUndoIdentityChecks(const SelfTestContext &context)
{
    const QString root = context.root;

    // 1. A different file under the copy's name is left alone.
    const QString c = root + QStringLiteral("/copy-identity");
    QDir().mkpath(c);
    selfTestWriteText(c + QStringLiteral("/notes.txt"), QStringLiteral("original copy"));
    const FileOps::Applied copy = FileOps::apply(FileOp::copy(c + QStringLiteral("/notes.txt"), c));
    if (copy.error || !copy.path || !copy.step) {
        selfTestFail(QStringLiteral("copy undo identity setup"));
    } else {
        QFile::remove(*copy.path);
        selfTestWriteText(*copy.path, QStringLiteral("different file"));
        const std::optional<FileOpError> refused = FileOps::undoStep(*copy.step);
        selfTestCheck(refused && selfTestReadText(*copy.path) == QLatin1String("different file"),
                      QStringLiteral("copy undo leaves a replacement with the same name alone"));
    }

    // 2. An extracted folder that gained a file is left alone.
    const QString e = root + QStringLiteral("/extract-manifest");
    QDir().mkpath(e);
    selfTestWriteText(e + QStringLiteral("/one.txt"), QStringLiteral("from archive"));
    const TreeManifest manifest = FileOps::treeManifest(e);
    selfTestWriteText(e + QStringLiteral("/notes.md"), QStringLiteral("mine"));
    const std::optional<FileOpError> kept = FileOps::undoStep(UndoStep::removeIfUnchanged(e, manifest));
    selfTestCheck(kept && existsOnDisk(e) && existsOnDisk(e + QStringLiteral("/one.txt")),
                  QStringLiteral("extract undo refuses a folder with later additions"));

    // Private engines: the application's own undo history stays as it is. Their batches
    // still go to the process's activity log.
    // 3. Two undo requests in the same instant on chained renames.
    const QString q = root + QStringLiteral("/undo-queue");
    QDir().mkpath(q);
    selfTestWriteText(q + QStringLiteral("/a.txt"), QStringLiteral("queued"));
    auto f = std::make_unique<FileOps>(FileOps::sharedActivityWriter());
    selfTestRun(*f, {FileOp::rename(q + QStringLiteral("/a.txt"), QStringLiteral("b.txt"))}, QStringLiteral("queue rename one"));
    selfTestRun(*f, {FileOp::rename(q + QStringLiteral("/b.txt"), QStringLiteral("c.txt"))}, QStringLiteral("queue rename two"));
    // Without both renames done there is nothing to undo, and a.txt would pass untouched.
    const bool renamed = existsOnDisk(q + QStringLiteral("/c.txt")) && !existsOnDisk(q + QStringLiteral("/a.txt"));
    f->undo();
    f->undo();
    selfTestUndoDrained(*f);
    selfTestCheck(renamed && existsOnDisk(q + QStringLiteral("/a.txt")) && !existsOnDisk(q + QStringLiteral("/c.txt")),
                  QStringLiteral("rapid undo requests run one group at a time"));

    // 4. A blocked undo stays on the stack with a message.
    const QString u = root + QStringLiteral("/undo-retry");
    QDir().mkpath(u + QStringLiteral("/target"));
    selfTestWriteText(u + QStringLiteral("/move.txt"), QStringLiteral("moved original"));
    auto g = std::make_unique<FileOps>(FileOps::sharedActivityWriter());
    selfTestRun(*g, {FileOp::move(u + QStringLiteral("/move.txt"), u + QStringLiteral("/target"))}, QStringLiteral("retry move"));
    selfTestWriteText(u + QStringLiteral("/move.txt"), QStringLiteral("replacement"));
    selfTestUndoWait(*g);
    selfTestCheck(!g->lastError().isEmpty() && g->lastError().contains(QStringLiteral("already exists")) && !g->undoStack().isEmpty(),
                  QStringLiteral("a failed undo stays available after a path collision"));

    // 5. Retried once the obstacle is gone.
    QFile::remove(u + QStringLiteral("/move.txt"));
    selfTestUndoWait(*g);
    selfTestCheck(selfTestReadText(u + QStringLiteral("/move.txt")) == QLatin1String("moved original"),
                  QStringLiteral("retrying the retained undo restores the moved file"));
}
