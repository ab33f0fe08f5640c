#pragma once

#include "diagnostics/SelfTestImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

// Files the reading tests make instead of shipping: text, pictures of text, PDFs with and
// without a text layer, and a JPEG whose orientation tag says it is stored sideways.
namespace ReadingFixtures {

inline bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline bool writeImage(const QString &path, const QImage &image, const char *format = nullptr)
{
    return image.save(path, format);
}

// A PDF whose pages carry real text (a text layer), one page per entry; an empty entry
// gives a page with nothing on it.
inline bool writeTextPdf(const QString &path, const QStringList &pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return false;
        QFont font = painter.font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::TextWordWrap, pages[i]);
    }
    return painter.end();
}

// `image` as JPEG with an EXIF block whose orientation tag is `orientation` (6: the stored
// picture must be turned 90° clockwise to be seen upright).
inline QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    // APP1 "Exif": a big-endian TIFF header and one IFD with the single orientation entry.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                     // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);             // tag 0x0112, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray("\x00\x00", 2);                                     // value padding
    tiff += QByteArray("\x00\x00\x00\x00", 4);                             // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2); // right after the start-of-image marker
}

} // namespace ReadingFixtures
