#include "convert/DocumentText.h"

#include "convert/ConvertTools.h"
#include "convert/OfficeRun.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether the file can be a document: text, or binary in one of the containers documents
// come in (zip for OOXML and OpenDocument, OLE for the old Word format). LibreOffice would
// read any other binary data as text in some encoding and return noise.
bool looksLikeDocument(const QString &path)
{
    // By its exact bytes: QFile would read the look-alike twin of a name that is not UTF-8.
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    QByteArray head(4096, Qt::Uninitialized);
    ssize_t got;
    while ((got = ::read(fd, head.data(), size_t(head.size()))) < 0 && errno == EINTR) {
    }
    ::close(fd);
    head.truncate(got > 0 ? got : 0);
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
