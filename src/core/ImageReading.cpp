#include "core/ImageReading.h"

#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>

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

std::optional<QImage> readScaledImage(const QString &path, int pixels)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
    return readScaledImage(reader, pixels);
}

std::optional<QSize> imagePixelSize(const QString &path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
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
