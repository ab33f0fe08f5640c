#include "convert/DocumentText.h"

#include "convert/ConvertTools.h"
#include "convert/OfficeRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    if (maxBytes < 1 || ConvertTools::officePath().isEmpty() || !looksLikeDocument(path))
        return std::nullopt;
    QTemporaryDir work;
    if (!work.isValid())
        return std::nullopt;
    // LibreOffice runs without network: a document's remote images are never fetched.
    const OfficeRun::Made made = OfficeRun::convert(QFileInfo(path).absoluteFilePath(),
                                                    QStringLiteral("txt:Text (encoded):UTF8"), work.path(), std::nullopt,
                                                    120'000, cancel);
    if (made.error)
        return std::nullopt;
    QFile text(made.file);
    if (!text.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = text.read(maxBytes + 3);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes.left(maxBytes));
}
