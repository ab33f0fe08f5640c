/*
 * Draws text into a bitmap and packs bitmaps into a PDF whose pages hold nothing but the picture.
 */
#include "diagnostics/SelfTestImages.h"

#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

QImage selfTestTextImage(const QString &text)
{
    QImage image(520, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The text's box sits 38 pixels above the bottom edge, 24 from the left.
    painter.drawText(QRect(24, 0, image.width() - 24, image.height() - 38), Qt::AlignLeft | Qt::AlignBottom, text);
    return image;
}

bool writeImageOnlyPdf(const QString &path, const QList<QImage> &pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72); // one pixel a point
    writer.setPageMargins(QMarginsF());
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QSize size = pages[i].isNull() ? QSize(520, 120) : pages[i].size();
        writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        // begin() opens the file and starts page one; newPage() starts each later page. The page
        // size must be set before either, since it shapes the page about to start.
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return false;
        if (!pages[i].isNull())
            painter.drawImage(QRect(QPoint(0, 0), size), pages[i]);
    }
    // An empty list never began the painter, so there is no document to finish.
    return pages.isEmpty() ? false : painter.end();
}
