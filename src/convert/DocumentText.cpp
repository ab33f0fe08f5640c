#include "convert/DocumentText.h"

#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Whether the file can be a document: text, or binary in one of the containers documents
// come in (zip for OOXML and OpenDocument, OLE for the old Word format). LibreOffice would
// read any other binary data as text in some encoding and return noise.
bool looksLikeDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    return !head.contains('\0') || head.startsWith("PK\x03\x04")
        || head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

} // namespace

std::optional<QString> loadDocumentText(const QString &path, qint64 maxBytes, const CancellationFlag *cancel)
{
    const QString office = findTool(QStringLiteral("soffice"));
    if (office.isEmpty() || maxBytes < 1 || !looksLikeDocument(path))
        return std::nullopt;
    QTemporaryDir work;
    if (!work.isValid())
        return std::nullopt;
    const QString out = work.filePath(QStringLiteral("out"));

    ProcessRequest request;
    request.program = office;
    // The document goes by its absolute path, so it can never be read as an option.
    request.arguments = {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                         QStringLiteral("-env:UserInstallation=")
                             + QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                         QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                         QStringLiteral("--outdir"), out, QFileInfo(path).absoluteFilePath()};
    request.workingFolder = work.path();
    request.timeoutMs = 120'000;
    if (cancel)
        request.isCancelled = [cancel] { return cancel->isCancelled(); };
    if (!runProcess(request).ok())
        return std::nullopt;

    const QStringList made = QDir(out).entryList({QStringLiteral("*.txt")}, QDir::Files);
    if (made.size() != 1)
        return std::nullopt;
    QFile text(out + QLatin1Char('/') + made.first());
    if (!text.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = text.read(maxBytes + 3);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes.left(maxBytes));
}
