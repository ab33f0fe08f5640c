#include "core/ImageReading.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most of an SVG file that is read to be rewritten.
constexpr qint64 maxSvgBytes = 32 * 1024 * 1024;

// A reader over an open file: the file itself, or for an SVG its rewrite without outside files.
class FileImageReader
{
public:
    bool open(int fd, const QByteArray &formatHint, LinkedImages linked)
    {
        if (::lseek(fd, 0, SEEK_SET) != 0 || !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return false;
        // The contents decide; the name's suffix only when they say nothing.
        QByteArray format = QImageReader::imageFormat(&m_file);
        if (format.isEmpty())
            format = formatHint.toLower();
        if (format.isEmpty() || !m_file.seek(0))
            return false;
        if (!isSvgFormat(format)) {
            m_reader.setDevice(&m_file);
            m_reader.setFormat(format);
            return true;
        }
        const QByteArray svg = m_file.read(maxSvgBytes + 1);
        if (svg.size() > maxSvgBytes)
            return false;
        const std::optional<QByteArray> safe = svgWithoutOutsideFiles(svg, linked, folderOf(fd));
        if (!safe)
            return false;
        m_buffer.setData(*safe);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat("svg");
        return true;
    }

    QImageReader &reader() { return m_reader; }

private:
    // The folder the open file lies in, for an SVG's relative links; empty when unknown.
    static QString folderOf(int fd)
    {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target || target[0] != '/')
            return {};
        const QString path = FileNames::fromKernel(QByteArrayView(target, length));
        return path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    }

    QFile m_file;
    QBuffer m_buffer;
    QImageReader m_reader; // declared last: it goes first, while its device is still there
};

// The regular file at `path`, opened by its exact name without blocking; -1 otherwise.
Descriptor openRegular(const QString &path)
{
    Descriptor file(::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (file.get() >= 0 && (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)))
        return Descriptor();
    return file;
}

QByteArray suffixOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.mid(dot + 1).toLower().toLatin1() : QByteArray();
}

} // namespace

QSize fitInside(QSize size, int pixels)
{
    if (size.width() <= pixels && size.height() <= pixels)
        return size;
    return size.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QImage> readScaledImage(QImageReader &reader, int pixels)
{
    if (pixels < 1)
        return std::nullopt;
    reader.setAutoTransform(true);
    // The stored size: the scaled size applies before the orientation turns the picture.
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(fitInside(size, pixels));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> readScaledImage(int fd, int pixels, LinkedImages linked, const QByteArray &formatHint)
{
    FileImageReader file;
    if (!file.open(fd, formatHint, linked) || !file.reader().canRead())
        return std::nullopt;
    return readScaledImage(file.reader(), pixels);
}

std::optional<QImage> readScaledImage(const QString &path, int pixels, LinkedImages linked)
{
    const Descriptor file = openRegular(path);
    if (file.get() < 0)
        return std::nullopt;
    return readScaledImage(file.get(), pixels, linked, suffixOf(path));
}

std::optional<QSize> imagePixelSize(const QString &path)
{
    const Descriptor file = openRegular(path);
    if (file.get() < 0)
        return std::nullopt;
    return imagePixelSize(file.get(), suffixOf(path));
}

std::optional<QSize> imagePixelSize(int fd, const QByteArray &formatHint)
{
    // The size of an SVG never needs the pictures it links to.
    FileImageReader file;
    if (!file.open(fd, formatHint, LinkedImages::leftOut) || !file.reader().canRead())
        return std::nullopt;
    QImageReader &reader = file.reader();
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

std::optional<QImage> renderPdfPage(QPdfDocument &document, int page, QSize size)
{
    if (page < 0 || page >= document.pageCount() || size.isEmpty())
        return std::nullopt;
    const QImage drawn = document.render(page, size);
    if (drawn.isNull())
        return std::nullopt;
    QImage flat(drawn.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, drawn);
    return flat;
}
