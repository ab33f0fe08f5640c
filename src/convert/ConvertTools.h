#pragma once

#include "fileops/FileOp.h"

#include <QString>
#include <QStringList>

#include <optional>

class CancellationFlag;

// The command-line tools behind conversions and archives, and the one way they are run.
namespace ConvertTools {

// Optional tools: looked up once per process on PATH, /usr/local/bin and /opt/local/bin;
// VELTO_NO_TOOLS (any value, even empty) hides them all. Empty when absent.
QString ffmpegPath();
QString lamePath();
QString unarPath();
QString sevenZipPath(); // 7zz, else 7z
QString heifEncPath();
// The tools Velto depends on (never hidden): ffmpeg in the role of the system's media
// converter, and LibreOffice for documents. Empty when not installed.
QString mediaToolPath();
QString officePath();

// The first free name of its kind, made fresh each call: ".velto-convert-" plus six
// upper-case hex digits of a new UUID and "." + extension, in the folder of `beside`.
// Nothing is created.
QString stagingPath(const QString &beside, const QString &extension);

struct Run
{
    QString program;                 // absolute path
    QStringList arguments;
    QString outputFile;              // standard output into this file; empty: discarded
    QByteArray input;
    QString workingFolder;
    int timeoutMs = 3'600'000;       // an hour: a long video is slow, a hung tool is not
    bool withoutNetwork = false;     // in a private network namespace when the system allows it
};

// Runs one tool and waits (blocks the calling worker). None on exit status 0; otherwise
// the sentence: the first non-blank line of the tool's standard error (the cause; later
// lines such as ffmpeg's "Conversion failed!" are consequences), else "<tool> exited
// with <status>", or why it could not start, timed out or was cancelled.
std::optional<FileOpError> runTool(const Run &run, const CancellationFlag *cancel);
// The common case: arguments only, standard output discarded or into `outputFile`.
std::optional<FileOpError> runTool(const QString &program, const QStringList &arguments, const CancellationFlag *cancel,
                                   const QString &outputFile = {});

// The message rule of runTool for a finished run, exposed for tests.
QString failureMessage(const QByteArray &standardError, const QString &program, int exitCode);

// Whether tools can be put into a network namespace of their own here (probed once).
bool canIsolateNetwork();
// Off: `withoutNetwork` runs rely on the tool's own settings alone (the tests show that
// those hold on a system without namespaces). On by default. Any thread.
void setNetworkNamespaceAllowed(bool allowed);

// A path as a tool that reads names as text (LibreOffice makes URLs of them, Qt's file
// classes lose such bytes) can be given it, though arguments keep their bytes: a name
// holding bytes that are not UTF-8 is reached through a link in a private temporary
// folder, which lives as long as this object: a link to the folder when only the folder's name is odd (so an output can be
// written, renamed or made beside there), else a link to the item itself. A link to an
// output that does not exist yet works too: the write creates the file it points to.
class ToolPath
{
public:
    explicit ToolPath(const QString &path);
    ~ToolPath();
    ToolPath(const ToolPath &) = delete;
    ToolPath &operator=(const ToolPath &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
    QString m_aliasFolder;
};

// Removes each path, ignoring failures.
void removeTemporaryFiles(const QStringList &paths);

} // namespace ConvertTools
