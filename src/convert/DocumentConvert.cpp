// Documents between text formats and into PDF, through LibreOffice headless.
#include "convert/ConvertTools.h"
#include "convert/Converter.h"
#include "convert/OfficeRun.h"

#include "platform/FileNames.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace Converter {
namespace {

// Each value has LibreOffice's form "extension:filter name", so the text before the colon also
// sets the extension of the file it writes. Targets without a case give none, which
// convertDocument turns into a refusal before any work starts.
std::optional<QString> exportFilter(ConvertTarget target)
{
    switch (target) {
    case ConvertTarget::pdf: return QStringLiteral("pdf:writer_pdf_Export");
    case ConvertTarget::docx: return QStringLiteral("docx:MS Word 2007 XML");
    case ConvertTarget::doc: return QStringLiteral("doc:MS Word 97");
    case ConvertTarget::rtf: return QStringLiteral("rtf:Rich Text Format");
    case ConvertTarget::txt: return QStringLiteral("txt:Text (encoded):UTF8");
    case ConvertTarget::html: return QStringLiteral("html:HTML (StarWriter)");
    case ConvertTarget::odt: return QStringLiteral("odt:writer8");
    default: return std::nullopt;
    }
}

// Whether the whole file is UTF-8, read in pieces (a text file may be large).
bool isUtf8File(const QString &path)
{
    // A file that can't be opened counts as UTF-8, so this check alone never stops a conversion.
    // O_NONBLOCK keeps open from waiting on a named pipe with no writer.
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    // One decoder serves the whole file because it carries a character cut by the 64 KiB buffer
    // edge over to the next piece; a fresh one for each piece would lose that.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0) {
        (void)decoder.decode(QByteArrayView(buffer.constData(), n));
        if (decoder.hasError())
            break;
    }
    ::close(fd);
    return !decoder.hasError();
}

// Copies the made file to the output by kernel names, never replacing anything there.
std::optional<FileOpError> placeMade(const QString &made, const QString &output)
{
    QFile in(made);
    if (!in.open(QIODevice::ReadOnly))
        return FileOpError{QStringLiteral("couldn't read what LibreOffice made")};
    const int fd = ::open(FileNames::toKernel(output).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, since the calls that build the message may change errno.
        const int code = errno;
        return FileOpError{FileSystem::errorFor(code, output, QStringLiteral("written")).message, code};
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        qsizetype done = 0;
        // write may take fewer bytes than asked, so the rest is offered again from `done`.
        while (done < chunk.size()) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            done += n;
        }
    }
    // close comes first in the expression so that the descriptor is released after a failed write
    // too; its own result counts because some file systems report write errors there. A partial
    // output stays for the caller to remove.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return FileOpError{QStringLiteral("couldn't write the document")};
    return std::nullopt;
}

} // namespace

std::optional<FileOpError> convertDocument(const QString &source, const QString &output, ConvertTarget target,
                                           const CancellationFlag *cancel)
{
    const std::optional<QString> filter = exportFilter(target);
    if (!filter)
        return FileOpError{QStringLiteral("documents can't become ") + title(target, Kind::document)};
    static const QStringList plainText{"md", "markdown", "txt", "text"};
    // Stays empty for other formats, which leaves the choice of reader to LibreOffice. A
    // "notes.txt" holding a lone byte E9 between ASCII letters is not UTF-8 and is read as
    // ISO-8859-1, where that byte is é.
    std::optional<QString> inputFilter;
    if (plainText.contains(QFileInfo(source).suffix().toLower())) {
        // Plain text is read as text, never guessed at: UTF-8, else Latin-1.
        inputFilter = isUtf8File(source) ? QStringLiteral("Text (encoded):UTF8") : QStringLiteral("Text (encoded):ISO-8859-1");
    }
    // Removed with its contents when the function returns, so the made file has to be copied out
    // before then.
    QTemporaryDir out;
    if (!out.isValid())
        return FileOpError{QStringLiteral("couldn't make a temporary folder")};
    const OfficeRun::Made made = OfficeRun::convert(source, *filter, out.path(), inputFilter, 600'000, cancel);
    if (made.error)
        return made.error;
    return placeMade(made.file, output);
}

} // namespace Converter
