#include "diagnostics/SelfTest.h"

#include "platform/Paths.h"
#include "views/PathBarMenu.h"

#include <QMimeData>
#include <QUrl>

#include <memory>

// The copy formats of the path bar's crumb menu and what a crumb hands to other programs.
void runPathBarSelfTest(const SelfTestContext &)
{
    const QString file = QStringLiteral("/tmp/it's a file.txt");
    const QString home = Paths::homeFolder();
    const auto copy = [](const QString &path, PathCopyKind kind) { return pathCopyString(path, kind, false); };

    selfTestCheck(copy(file, PathCopyKind::shellQuoted) == QStringLiteral("'/tmp/it'\\''s a file.txt'"),
                  QStringLiteral("path copy: shell quoting"));
    selfTestCheck(copy(home + QStringLiteral("/Documents/note.txt"), PathCopyKind::tilde) == QStringLiteral("~/Documents/note.txt"),
                  QStringLiteral("path copy: tilde inside home"));
    const QString sibling = home + QStringLiteral("x/y");
    selfTestCheck(copy(sibling, PathCopyKind::tilde) == sibling, QStringLiteral("path copy: tilde leaves a sibling of home alone"));
    const QString fileUrl = fileUrlString(file, false);
    selfTestCheck(copy(file, PathCopyKind::markdownLink) == QStringLiteral("[it's a file.txt](<") + fileUrl + QStringLiteral(">)"),
                  QStringLiteral("path copy: markdown link"));
    const QString brackets = QStringLiteral("/tmp/a [b] x).txt");
    const QString bracketLink = copy(brackets, PathCopyKind::markdownLink);
    selfTestCheck(bracketLink == QStringLiteral("[a \\[b\\] x).txt](<") + fileUrlString(brackets, false) + QStringLiteral(">)"),
                  QStringLiteral("path copy: markdown link survives brackets and a parenthesis (%1)").arg(bracketLink));
    selfTestCheck(pathCopyString(QStringLiteral("/"), PathCopyKind::parentPath, true) == QStringLiteral("/"),
                  QStringLiteral("path copy: parent of / is /"));
    selfTestCheck(copy(file, PathCopyKind::fileURL) == QStringLiteral("file:///tmp/it's%20a%20file.txt"),
                  QStringLiteral("path copy: file URL percent-encodes the space"));
    selfTestCheck(copy(QStringLiteral("/tmp/report.final.pdf"), PathCopyKind::nameNoExtension) == QStringLiteral("report.final"),
                  QStringLiteral("path copy: name without extension"));
    // Asked of the disk: there is no such folder.
    selfTestCheck(pathCopyString(file, PathCopyKind::cdCommand) == QStringLiteral("cd ") + shellQuoted(QStringLiteral("/tmp")),
                  QStringLiteral("path copy: cd uses a file's parent"));

    selfTestSkip(QStringLiteral("path menu: accepts file URL services"),
                 QStringLiteral("Linux desktops have no Services menu; other programs get a crumb's item by dragging the crumb"));
    CrumbMenuTarget crumb;
    crumb.path = file;
    crumb.isSelectionCrumb = true;
    crumb.directoryOnDisk = false;
    const std::unique_ptr<QMimeData> data(crumbMimeData(crumb));
    const QString uriList = QString::fromLatin1(data->data(QStringLiteral("text/uri-list"))).trimmed();
    selfTestCheck(uriList == fileUrl && data->urls().value(0).toLocalFile() == file,
                  QStringLiteral("path menu: writes the file URL to the pasteboard"));
    selfTestCheck(data->text() == file, QStringLiteral("path menu: writes the path string to the pasteboard"));
}
