/*
 * Copies an SVG token by token from an XML reader to an XML writer, dropping the document type and
 * replacing or removing the links of image elements. rewrite hands each href to safeLink, and
 * safeLink calls rewrite again for a picture that is itself an SVG, one level deeper. When such an
 * inner document fails, its image is left out; when the outermost one fails, the caller gets
 * nothing. No state outlives a call.
 */
#include "core/SvgLinks.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr qint64 maxLinkedBytes = 16 * 1024 * 1024;
constexpr qint64 maxDocumentBytes = 64 * 1024 * 1024;
// Counts the outermost document: depths 0, 1 and 2 are rewritten, and an SVG found at depth 2 is
// dropped because 2 + 1 reaches the limit. This also ends the recursion when an SVG links to
// itself.
constexpr int maxNesting = 3;

// The bytes of a gzip stream, at most `limit` of them; nothing when it is broken or longer.
std::optional<QByteArray> gunzip(const QByteArray &packed, qint64 limit)
{
    z_stream stream = {};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    int status = Z_OK;
    char chunk[64 * 1024];
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // Tested after each chunk, so a small stream that unpacks to a huge one is stopped at most
        // 64 KiB past the limit. The error codes set here just end the loop and fail the
        // Z_STREAM_END test below.
        if (out.size() > limit)
            status = Z_MEM_ERROR;
        else if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_BUF_ERROR; // cut short
    }
    // Runs on success and failure alike, since the loop is left by break or by status and never by
    // return.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// The format Qt would read `data` in, judged by its contents alone.
QByteArray formatOf(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// The regular file at `path`, read without blocking, when it holds at most `limit` bytes.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const Descriptor file(::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    // The type and size come from the open descriptor, not the path, so they describe the very
    // file that is read even if the name is replaced meanwhile.
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // One read may return less than was asked for. An end of file before st_size bytes means the
    // file shrank, and the result is nothing, so uninitialised bytes are not handed out.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}

std::optional<QByteArray> rewrite(const QByteArray &svg, LinkedImages linked, const QString &folder, int depth);

// What an <image>'s link becomes: the same text, a data link in its place, or nothing
// (the element is left out). The renderer reads a link that begins with "data" as data
// (the part after the last "base64,"), any other as a file name.
std::optional<QString> safeLink(const QString &link, LinkedImages linked, const QString &folder, int depth)
{
    QByteArray picture;
    if (link.startsWith(QLatin1String("data"))) {
        const qsizetype at = link.lastIndexOf(QLatin1String("base64,"));
        if (at < 0)
            return link; // not read at all
        picture = QByteArray::fromBase64(link.mid(at + 7).toLatin1());
        // The contents decide, not the type the link declares: an SVG labelled as image/png still
        // goes on to be rewritten. Other data links stay as they are, also under leftOut.
        if (!isSvgFormat(formatOf(picture)))
            return link;
    } else {
        if (linked == LinkedImages::leftOut || link.isEmpty())
            return std::nullopt;
        // The link is taken as a plain file name, not decoded as a URL: "a%20b.png" looks for a
        // file of exactly that name.
        QString path = link;
        if (!path.startsWith(QLatin1Char('/'))) {
            if (folder.isEmpty())
                return std::nullopt;
            path = folder + QLatin1Char('/') + path;
        }
        const std::optional<QByteArray> read = readRegularFile(path, maxLinkedBytes);
        if (!read)
            return std::nullopt;
        picture = *read;
        const QByteArray format = formatOf(picture);
        // A file that no image reader recognises is not embedded, so the contents of, say, a text
        // file do not end up in the result.
        if (format.isEmpty())
            return std::nullopt;
        if (!isSvgFormat(format))
            return QStringLiteral("data:image/") + QString::fromLatin1(format) + QStringLiteral(";base64,")
                   + QString::fromLatin1(picture.toBase64());
    }
    // An SVG inside an SVG: its own links are judged the same way, a level deeper; links
    // relative to a picture held as data lead nowhere.
    if (depth + 1 >= maxNesting)
        return std::nullopt;
    const std::optional<QByteArray> inner = rewrite(picture, linked, link.startsWith(QLatin1String("data")) ? QString() : folder, depth + 1);
    if (!inner)
        return std::nullopt;
    // The inner document has been unpacked by rewrite, so the type is plain SVG even when the
    // linked file was compressed.
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(inner->toBase64());
}

std::optional<QByteArray> rewrite(const QByteArray &input, LinkedImages linked, const QString &folder, int depth)
{
    QByteArray svg = input;
    if (svg.startsWith("\x1f\x8b")) {
        std::optional<QByteArray> unpacked = gunzip(svg, maxDocumentBytes);
        if (!unpacked)
            return std::nullopt;
        svg = std::move(*unpacked);
    }
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipped = 0; // depth inside an element that is left out
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Comes before the skipping below, so an error inside a left-out element also fails the
        // document.
        if (reader.hasError())
            return std::nullopt;
        // The count starts at 1 for the image itself. A child raises it to 2 and its end tag
        // brings it back to 1; the image's own end tag makes it 0 and is swallowed too, which
        // keeps the output balanced.
        if (skipped > 0) {
            if (token == QXmlStreamReader::StartElement)
                ++skipped;
            else if (token == QXmlStreamReader::EndElement)
                --skipped;
            continue;
        }
        switch (token) {
        // An entity reference is reported as a token when it could not be resolved; copied without
        // its declaration it would make the output malformed.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            continue;
        case QXmlStreamReader::StartElement: {
            if (reader.name() != QLatin1String("image")) {
                writer.writeCurrentToken(reader);
                continue;
            }
            QXmlStreamAttributes attributes = reader.attributes();
            bool keep = true;
            for (QXmlStreamAttribute &attribute : attributes) {
                // name() leaves out the prefix, so both href and xlink:href are examined, and one
                // refused link drops the whole element.
                if (attribute.name() != QLatin1String("href"))
                    continue;
                const std::optional<QString> link = safeLink(attribute.value().toString(), linked, folder, depth);
                if (!link) {
                    keep = false;
                    break;
                }
                attribute = QXmlStreamAttribute(attribute.namespaceUri().toString(), attribute.name().toString(), *link);
            }
            if (!keep) {
                skipped = 1;
                continue;
            }
            // Written by hand because writeCurrentToken would copy the reader's unchanged
            // attributes. The matching end tag takes the default branch.
            writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations())
                writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            writer.writeAttributes(attributes);
            continue;
        }
        default:
            writer.writeCurrentToken(reader);
        }
        // Embedded pictures can make the output far larger than the input. Start tags continue
        // past this test, so their size is counted at the next text or end tag.
        if (out.size() > maxDocumentBytes)
            return std::nullopt;
    }
    return out;
}

} // namespace

bool isSvgFormat(const QByteArray &format)
{
    // A prefix test, so that "svgz" counts as well as "svg".
    return format.startsWith("svg");
}

std::optional<QByteArray> svgWithoutOutsideFiles(const QByteArray &svg, LinkedImages linked, const QString &folder)
{
    return rewrite(svg, linked, folder, 0);
}
