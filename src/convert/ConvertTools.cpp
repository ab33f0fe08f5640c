/*
 * Finds the external programs that conversions depend on, runs them, and prepares the names they
 * work with. Each lookup is remembered for the life of the process, so a tool installed later
 * isn't noticed until a restart. A caller fills a Run, and the full runTool turns it into a
 * ProcessRequest, wrapped in unshare when network isolation is asked for and works; the short
 * overload forwards to it. Success is an empty optional, and any failure comes back as one
 * sentence. ToolPath stands apart and must outlive the run that uses its path.
 */
#include "convert/ConvertTools.h"

#include "core/CancellationFlag.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace ConvertTools {
namespace {

QString optionalTool(const char *name)
{
    return findTool(QString::fromLatin1(name), true);
}

} // namespace

QString ffmpegPath()
{
    static const QString path = optionalTool("ffmpeg");
    return path;
}

QString lamePath()
{
    static const QString path = optionalTool("lame");
    return path;
}

QString unarPath()
{
    static const QString path = optionalTool("unar");
    return path;
}

QString sevenZipPath()
{
    static const QString path = [] {
        const QString zz = optionalTool("7zz");
        return zz.isEmpty() ? optionalTool("7z") : zz;
    }();
    return path;
}

QString heifEncPath()
{
    static const QString path = optionalTool("heif-enc");
    return path;
}

QString mediaToolPath()
{
    static const QString path = findTool(QStringLiteral("ffmpeg"));
    return path;
}

QString officePath()
{
    static const QString path = findTool(QStringLiteral("soffice"));
    return path;
}

QString stagingPath(const QString &beside, const QString &extension)
{
    const QString folder = QFileInfo(beside).path();
    // Without braces the UUID starts with eight hex digits, so the first six never reach a hyphen.
    // For "/a/b.wav" and "mp3" the result looks like "/a/.velto-convert-3F9A0C.mp3".
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
    return folder + QStringLiteral("/.velto-convert-") + id + u'.' + extension;
}

QString failureMessage(const QByteArray &standardError, const QString &program, int exitCode)
{
    // Splitting at each single separator turns "\r\n" into an extra empty piece, which the check
    // on the trimmed line passes over. Standard error of "\n  \nNo such file\nConversion failed!"
    // gives "No such file".
    const QStringList lines = QString::fromUtf8(standardError).split(QRegularExpression(QStringLiteral("[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]")));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("%1 exited with %2").arg(QFileInfo(program).fileName()).arg(exitCode);
}

namespace {
std::atomic<bool> namespaceAllowed{true};
} // namespace

void setNetworkNamespaceAllowed(bool allowed)
{
    namespaceAllowed.store(allowed);
}

bool canIsolateNetwork()
{
    // Runs the real wrapper once, with the same flags as runTool, because the kernel may refuse
    // namespaces even where unshare is installed. The first caller waits for it, up to ten
    // seconds; later ones get the remembered answer.
    static const bool works = [] {
        const QString unshare = findTool(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            return false;
        ProcessRequest probe;
        probe.program = unshare;
        probe.arguments = {QStringLiteral("--net"), QStringLiteral("--map-root-user"), QStringLiteral("--"),
                           QStringLiteral("/bin/true")};
        probe.timeoutMs = 10'000;
        return runProcess(probe).ok();
    }();
    return works;
}

std::optional<FileOpError> runTool(const Run &run, const CancellationFlag *cancel)
{
    if (cancel && cancel->isCancelled())
        return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
    ProcessRequest request;
    request.program = run.program;
    request.arguments = run.arguments;
    // The switch is read before the probe, so turning isolation off also avoids the probe. When
    // either says no, the tool runs with the network still reachable.
    if (run.withoutNetwork && namespaceAllowed.load() && canIsolateNetwork()) {
        // The tool sees only a loopback device of its own: nothing outside can be reached.
        request.program = findTool(QStringLiteral("unshare"));
        // "--" ends unshare's own options, so the tool's arguments are not taken for them.
        request.arguments = QStringList{QStringLiteral("--net"), QStringLiteral("--map-root-user"), QStringLiteral("--"),
                                        run.program}
            + run.arguments;
    }
    request.outputFile = run.outputFile.isEmpty() ? QStringLiteral("/dev/null") : run.outputFile;
    request.input = run.input;
    request.workingFolder = run.workingFolder;
    request.timeoutMs = run.timeoutMs;
    if (cancel)
        request.isCancelled = [cancel] { return cancel->isCancelled(); };
    const ProcessResult result = runProcess(request);
    switch (result.status) {
    case ProcessResult::Status::Finished:
        if (result.exitCode == 0)
            return std::nullopt;
        // Passes run.program rather than request.program, so a wrapped run that fails silently
        // reads "ffmpeg exited with 1" and not "unshare exited with 1".
        return FileOpError{failureMessage(result.errorOutput, run.program, result.exitCode)};
    case ProcessResult::Status::Cancelled:
        return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
    case ProcessResult::Status::FailedToStart:
    case ProcessResult::Status::TimedOut:
    case ProcessResult::Status::Crashed:
        break;
    }
    return FileOpError{result.message};
}

ToolPath::ToolPath(const QString &path)
    : m_path(path)
{
    if (!FileNames::hasEscapedBytes(path))
        return;
    QByteArray base = QDir::tempPath().toUtf8() + "/velto-path-XXXXXX";
    if (!::mkdtemp(base.data()))
        return;
    // Set before any link is made, so the destructor removes the folder even when symlink fails
    // and m_path keeps the original path.
    m_aliasFolder = QString::fromUtf8(base);
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!FileNames::hasEscapedBytes(name)) {
        // Only the folder's name is odd: the link stands for the folder, so what a tool
        // writes beside the file (a temporary it renames into place) lands there too.
        const QByteArray link = base + "/d";
        // A relative target would be resolved from the alias folder, so the path given must be
        // absolute.
        if (::symlink(FileNames::toKernel(info.path()).constData(), link.constData()) == 0)
            m_path = m_aliasFolder + QStringLiteral("/d/") + name;
        return;
    }
    // The link keeps the extension, by which tools choose a format.
    const QByteArray item = base + "/i" + (info.suffix().isEmpty() || FileNames::hasEscapedBytes(info.suffix())
                                               ? QByteArray()
                                               : "." + info.suffix().toUtf8());
    if (::symlink(FileNames::toKernel(path).constData(), item.constData()) == 0)
        m_path = QString::fromUtf8(item);
}

ToolPath::~ToolPath()
{
    if (!m_aliasFolder.isEmpty())
        FileSystem::removeTree(m_aliasFolder);
}

std::optional<FileOpError> runTool(const QString &program, const QStringList &arguments, const CancellationFlag *cancel,
                                   const QString &outputFile)
{
    Run run;
    run.program = program;
    run.arguments = arguments;
    run.outputFile = outputFile;
    return runTool(run, cancel);
}

void removeTemporaryFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        FileSystem::removeTree(path);
}

} // namespace ConvertTools
