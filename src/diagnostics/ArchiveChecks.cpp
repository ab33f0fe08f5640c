// The archive groups of the self test: a zip and a tar.gz extracted as one undoable change
// (with the folder view memory check that follows them), and after the conversions the
// single-file archives and a disk image.
#include "browser/FolderViewMemory.h"
#include "convert/ArchiveActions.h"
#include "convert/ConvertTools.h"
#include "diagnostics/ConversionChecks.h"
#include "diagnostics/DiskImageFixture.h"
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <unistd.h>

namespace {

// Starts the extraction on the shared `FileOps` and waits up to ten minutes for it. A timeout and
// a future that ended without a result both give an empty list, as `result` may only be called
// when there is one.
QStringList awaitExtract(const QStringList &archives)
{
    QFuture<QStringList> future = ArchiveActions::extract(FileOps::shared(), archives);
    if (!selfTestWait([&] { return future.isFinished(); }, 600'000) || future.resultCount() == 0)
        return {};
    return future.result();
}

// A tool run for a fixture; the error when it could not start or failed.
std::optional<QString> runFixtureTool(const QString &name, const QStringList &arguments, const QString &folder,
                                      const QString &outputFile = {})
{
    ProcessRequest request;
    request.program = findTool(name);
    request.arguments = arguments;
    request.workingFolder = folder;
    // Set for tools run with "-c", which write the packed data to standard output instead of a
    // file of their own.
    request.outputFile = outputFile;
    request.timeoutMs = 120'000;
    const ProcessResult result = runProcess(request);
    if (result.ok())
        return std::nullopt;
    // A failure without a message still gets a text, such as "zip failed", so the setup report
    // names the tool.
    return result.message.isEmpty() ? name + QStringLiteral(" failed") : result.message;
}

QStringList hiddenStaging(const QString &folder, const QString &prefix)
{
    QStringList left;
    // `QDir::Hidden` is essential: the staging prefix starts with a dot, and without the flag
    // leftovers would go unseen and the check would pass.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix))
            left.append(name);
    return left;
}

} // namespace

void runArchiveChecks(const SelfTestContext &context)
{
    const QString x = context.root + QStringLiteral("/X");
    // Holds the first setup error. Each later step runs only while it is empty, so the report
    // names the step that broke and not one that followed from it.
    std::optional<QString> setup;
    if (!QDir().mkpath(x + QStringLiteral("/Album/disc")))
        setup = QStringLiteral("couldn't create ") + x;
    if (!setup) {
        selfTestWriteText(x + QStringLiteral("/Album/disc/01.txt"), QStringLiteral("track"));
        selfTestWriteText(x + QStringLiteral("/one.txt"), QStringLiteral("a"));
        selfTestWriteText(x + QStringLiteral("/two.txt"), QStringLiteral("b"));
        // Run inside the fixture folder with a relative name, so the archive's entries start at
        // "Album/". This archive has one top folder, the tar below two loose files, which are the
        // two layouts under test.
        setup = runFixtureTool(QStringLiteral("zip"), {"-r", "-q", "Album.zip", "Album"}, x);
    }
    if (!setup)
        setup = runFixtureTool(QStringLiteral("tar"), {"-czf", "loose.tar.gz", "one.txt", "two.txt"}, x);
    if (setup) {
        selfTestFail(QStringLiteral("archive setup: ") + *setup);
        return;
    }
    // With the source gone, "Album/disc/01.txt" can only exist again if the extraction made it,
    // and the name "Album" is free for it.
    removeTreeQuietly(x + QStringLiteral("/Album"));

    const QStringList made = awaitExtract({x + QStringLiteral("/Album.zip"), x + QStringLiteral("/loose.tar.gz")});
    const QStringList names = lastPathComponents(made);
    // The results are expected in the order of the archives, and "loose.tar.gz" must lose both
    // suffixes to become "loose".
    selfTestCheck(names == QStringList{"Album", "loose"}, QStringLiteral("extract names (%1)").arg(selfTestList(names)));
    selfTestCheck(QFileInfo::exists(x + QStringLiteral("/Album/disc/01.txt")),
                  QStringLiteral("zip with one top folder extracts as that folder"));
    selfTestCheck(QFileInfo::exists(x + QStringLiteral("/loose/one.txt")) && QFileInfo::exists(x + QStringLiteral("/loose/two.txt")),
                  QStringLiteral("loose tar.gz goes into a folder named after it"));
    // A folder that does not exist lists as empty too, so its existence is checked first.
    selfTestCheck(QFileInfo(x).isDir() && hiddenStaging(x, QStringLiteral(".velto-extract")).isEmpty(),
                  QStringLiteral("no temp folders left behind"));
    selfTestCheck(FileOps::shared().undoTitle() == QLatin1String("Undo Extract"), QStringLiteral("extract is undoable"));

    // The mode is stored for this folder alone; its parent must still have none.
    storeViewMode(ViewMode::grid, x);
    selfTestCheck(storedViewMode(x) == ViewMode::grid && !storedViewMode(context.root),
                  QStringLiteral("per-folder view memory"));
    // The settings are shared and outlast the fixture, so the entry made above is taken out again.
    // The object is read, changed and written back whole, which keeps the views of other folders.
    Settings &settings = Settings::shared();
    QJsonObject views = settings.jsonObject(QStringLiteral("folderViews")).value_or(QJsonObject());
    views.remove(standardizedPath(x));
    settings.setJson(QStringLiteral("folderViews"), views);
}

void runSingleFileArchiveChecks(const SelfTestContext &context)
{
    const QString arc = context.root + QStringLiteral("/Arc");
    std::optional<QString> setup;
    if (!QDir().mkpath(arc + QStringLiteral("/disk")))
        setup = QStringLiteral("couldn't create ") + arc;
    if (!setup) {
        selfTestWriteText(arc + QStringLiteral("/a.txt"), QStringLiteral("gz body"));
        // The archive is named differently from its content on purpose: gzip normally records
        // "a.txt" in its header, but the check expects "notes.txt", taken from the archive's file
        // name. With "-c" the input also stays for bzip2.
        setup = runFixtureTool(QStringLiteral("gzip"), {"-c", arc + QStringLiteral("/a.txt")}, arc, arc + QStringLiteral("/notes.txt.gz"));
    }
    if (!setup)
        setup = runFixtureTool(QStringLiteral("bzip2"), {"-c", arc + QStringLiteral("/a.txt")}, arc, arc + QStringLiteral("/log.txt.bz2"));
    if (!setup) {
        selfTestWriteText(arc + QStringLiteral("/xz-body"), QStringLiteral("xz body"));
        setup = runFixtureTool(QStringLiteral("xz"), {"-c", arc + QStringLiteral("/xz-body")}, arc, arc + QStringLiteral("/data.csv.xz"));
        // Removed whether or not xz succeeded.
        QFile::remove(arc + QStringLiteral("/xz-body"));
    }
    if (!setup) {
        selfTestWriteText(arc + QStringLiteral("/disk/readme.txt"), QStringLiteral("on the disk"));
        // Copies the usual layout of a Mac disk image, a link to /Applications beside the content.
        // The link can be made even where that folder does not exist.
        if (::symlink("/Applications", QFile::encodeName(arc + QStringLiteral("/disk/Applications")).constData()) != 0)
            setup = QStringLiteral("couldn't make the Applications link");
    }
    if (!setup)
        setup = makeDiskImage(arc + QStringLiteral("/disk"), QStringLiteral("Kit"), arc + QStringLiteral("/Kit.dmg"));
    if (setup) {
        selfTestFail(QStringLiteral("convert setup: ") + *setup);
        return;
    }
    removeTreeQuietly(arc + QStringLiteral("/disk"));

    FileOps &ops = FileOps::shared();
    const QStringList made = awaitExtract({arc + QStringLiteral("/notes.txt.gz"), arc + QStringLiteral("/log.txt.bz2"),
                                           arc + QStringLiteral("/data.csv.xz"), arc + QStringLiteral("/Kit.dmg")});
    const QStringList names = lastPathComponents(made);
    // Each compressed file loses just its last suffix. The image adds only "readme.txt", since the
    // link is to be skipped, and that file lands directly in the folder with no "Kit" folder
    // around it.
    selfTestCheck(names == QStringList{"notes.txt", "log.txt", "data.csv", "readme.txt"},
                  QStringLiteral("single-file gz, bz2, xz and dmg extract (%1, %2)")
                      .arg(selfTestList(names), ops.lastError().isEmpty() ? QStringLiteral("no error") : ops.lastError()));
    // This body differs from the "gz body" packed in the other two archives, so contents swapped
    // between them would show.
    selfTestCheck(selfTestReadText(arc + QStringLiteral("/data.csv")) == QLatin1String("xz body"),
                  QStringLiteral("xz content intact"));
    // `isSymLink` looks at the link itself. `exists` would follow it and report a copied link as
    // absent on a system without /Applications.
    selfTestCheck(selfTestReadText(arc + QStringLiteral("/readme.txt")) == QLatin1String("on the disk")
                      && !QFileInfo(arc + QStringLiteral("/Applications")).isSymLink(),
                  QStringLiteral("dmg content copied, Applications link skipped"));
    // Nothing is mounted here: the image's contents were unpacked into staging, which is gone.
    selfTestCheck(hiddenStaging(arc, QStringLiteral(".velto-extract")).isEmpty(), QStringLiteral("disk image ejected"));
    // `FileOps` is shared, so an error left here would still be showing when later groups use it.
    ops.clearLastError();
}

void runConversionGroup(const SelfTestContext &context)
{
    ConversionFixtures fixtures;
    // The single-file archives are tried only when the conversion checks return true; otherwise
    // the group ends without them.
    if (runConversionChecks(context, fixtures))
        runSingleFileArchiveChecks(context);
}
