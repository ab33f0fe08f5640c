// The one retry for trashes the system refused: the desktop's file service, which may
// act with rights or through portals Velto does not have.
#include "fileops/FileOps.h"

#include "platform/ProcessRunner.h"

QList<FileOps::DesktopTrashResult> FileOps::trashWithDesktop(const QStringList &paths)
{
    QList<DesktopTrashResult> results;
    const QString gio = findTool(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            results.append({FileOpError{QStringLiteral("Velto may not move this to the Trash, and the desktop's file "
                                                       "service (gio) isn't installed to try instead")},
                            std::nullopt});
        return results;
    }
    ProcessRequest request;
    request.program = gio;
    request.arguments = QStringList{QStringLiteral("trash"), QStringLiteral("--")} + paths;
    request.timeoutMs = 600'000;
    const ProcessResult run = runProcess(request);
    for (const QString &path : paths) {
        // gio says nothing about where an item went, so it gets no place and no undo step.
        if (!existsOnDisk(path))
            results.append({std::nullopt, std::nullopt});
        else if (run.ok())
            results.append({FileOpError{QStringLiteral("The desktop's file service didn't move it to the Trash")},
                            std::nullopt});
        else
            results.append({FileOpError{run.message.trimmed().isEmpty()
                                            ? QStringLiteral("The desktop's file service couldn't do it")
                                            : run.message.trimmed()},
                            std::nullopt});
    }
    return results;
}
