#include "diagnostics/SelfTest.h"
#include "views/FileDrops.h"

#include <QMimeData>
#include <QUrl>

// Drag recognition: a drag of a file's URL counts as a file drag, a drag of plain text does
// not. The drop targets that take files from outside (the shelf) decide by the same rule.
void runDragChecks(const SelfTestContext &context)
{
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(context.root + QStringLiteral("/storage-a.txt"))});
    selfTestCheck(FileDrops::carriesFiles(&file), QStringLiteral("drag: file drag recognised"));

    QMimeData text;
    text.setText(QStringLiteral("text"));
    selfTestCheck(!FileDrops::carriesFiles(&text), QStringLiteral("drag: text drag left alone"));
}
