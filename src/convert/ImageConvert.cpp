// Still images and PDFs: Qt's image readers and writers, QtPdf for pages and text, qpdf
// for putting pages together, heif-enc for HEIC.
#include "convert/ConvertTools.h"
#include "convert/Converter.h"

#include "core/CancellationFlag.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSaveFile>

// qpdf's own pointer type is not used here; its headers ask callers to say so.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace Converter {
namespace {

constexpr double pageScale = 2.0;            // pixels per PDF point
// The bound is on the product: a page 10,000 points square scales to 20,000 by 20,000 =
// 400,000,000 pixels, one more than this, and is refused.
constexpr qint64 maxPagePixels = 399'999'999; // about 1.6 GB of pixels: refuse before allocating
constexpr int quality = 90;

QString nameOf(const QString &path)
{
    return FileNames::shown(QFileInfo(path).fileName());
}

FileOpError error(const QString &text)
{
    return FileOpError{text};
}

// The image upright (the stored orientation applied), or a null image.
QImage orientedImage(const QString &path)
{
    const ConvertTools::ToolPath readable(path);
    QImageReader reader(readable.path());
    reader.setAutoTransform(true);
    return reader.read();
}

// Format_RGB32 has no alpha, so whatever is transparent in the image takes the white already
// filled in. The resolution is copied because a new QImage starts with a default one and the
// picture would otherwise change its printed size.
QImage onWhite(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

std::optional<FileOpError> writeImage(const QImage &image, const QString &output, const char *format, const QString &what)
{
    const ConvertTools::ToolPath writable(output);
    QImageWriter writer(writable.path(), format);
    writer.setQuality(quality);
    if (!writer.canWrite())
        return error(QStringLiteral("this computer can't write ") + what);
    if (!writer.write(image))
        return error(QStringLiteral("couldn't write the ") + what + QStringLiteral(" file"));
    return std::nullopt;
}

// One page at twice its point size on white, written at 144 dpi.
std::optional<FileOpError> renderPage(QPdfDocument &document, int page, const QString &output, ConvertTarget target)
{
    const QSizeF points = document.pagePointSize(page);
    const qint64 width = std::llround(points.width() * pageScale);
    const qint64 height = std::llround(points.height() * pageScale);
    // Tested in 64 bits before the casts to int below; a page without a width or height is turned
    // away here too, under the same message.
    if (width <= 0 || height <= 0 || width * height > maxPagePixels)
        return error(QStringLiteral("this page is too large to render"));
    const QImage rendered = document.render(page, QSize(int(width), int(height)));
    if (rendered.isNull())
        return error(QStringLiteral("couldn't render the page"));
    // QtPdf can leave unpainted parts of a page transparent, so even a PNG is laid on white.
    QImage flat = onWhite(rendered);
    // Images store dots per metre: 144 / 0.0254 rounds to 5669. The 144 is 72 points per inch
    // times pageScale, so the two must change together, or the image would claim a wrong physical
    // size.
    const int dotsPerMeter = int(std::lround(144 / 0.0254));
    flat.setDotsPerMeterX(dotsPerMeter);
    flat.setDotsPerMeterY(dotsPerMeter);
    const ConvertTools::ToolPath writable(output);
    QImageWriter writer(writable.path(), target == ConvertTarget::png ? "png" : "jpeg");
    writer.setQuality(quality);
    if (!writer.write(flat))
        return error(QStringLiteral("couldn't write ") + nameOf(output));
    return std::nullopt;
}

// Plain text as a minimal RTF document; characters beyond ASCII as \uN escapes.
QByteArray rtfOf(const QString &text)
{
    // \fs counts half points, so this is 11 point text; the closing space ends the control word
    // and is not shown.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs22 ";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            rtf += '\\';
            rtf += char(u);
        } else if (c == u'\n') {
            rtf += "\\par\n";
        } else if (c == u'\r') {
            // A carriage return is dropped, so CRLF yields one \par, from its line feed.
            continue;
        } else if (u < 0x80) {
            rtf += char(u);
        } else {
            rtf += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    rtf += "}\n";
    return rtf;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so after a failed open or a
// short write an existing output keeps its old contents.
std::optional<FileOpError> writeText(const QString &output, const QByteArray &bytes)
{
    const ConvertTools::ToolPath writable(output);
    QSaveFile file(writable.path());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return error(QStringLiteral("couldn't write ") + nameOf(output));
    return std::nullopt;
}

} // namespace

std::optional<FileOpError> convertImage(const QString &source, const QString &output, ConvertTarget target,
                                        const CancellationFlag *cancel)
{
    const QString what = title(target, Kind::image);
    // Other targets are refused before the source is decoded, so the second switch falls through
    // to the HEIC part for heic alone.
    switch (target) {
    case ConvertTarget::jpg:
    case ConvertTarget::png:
    case ConvertTarget::tiff:
    case ConvertTarget::webp:
    case ConvertTarget::heic:
        break;
    default:
        return error(what + QStringLiteral(" isn't an image format"));
    }
    const QImage image = orientedImage(source);
    if (image.isNull())
        return error(QStringLiteral("this computer can't read this image"));
    switch (target) {
    case ConvertTarget::jpg: return writeImage(image.hasAlphaChannel() ? onWhite(image) : image, output, "jpeg", what);
    case ConvertTarget::png: return writeImage(image, output, "png", what);
    case ConvertTarget::tiff: return writeImage(image, output, "tiff", what);
    case ConvertTarget::webp: return writeImage(image, output, "webp", what);
    default: break;
    }
    // HEIC: heif-enc reads a PNG of the upright image.
    const QString encoder = ConvertTools::heifEncPath();
    if (encoder.isEmpty())
        return error(QStringLiteral("this computer can't write HEIC"));
    const QString upright = ConvertTools::stagingPath(output, QStringLiteral("png"));
    std::optional<FileOpError> failed = writeImage(image, upright, "png", QStringLiteral("PNG"));
    if (!failed) {
        const ConvertTools::ToolPath input(upright);
        const ConvertTools::ToolPath written(output);
        failed = ConvertTools::runTool(encoder, {QStringLiteral("-q"), QString::number(quality), QStringLiteral("-o"),
                                                 written.path(), input.path()},
                                       cancel);
    }
    // Reached after success, failure and cancellation of the encoder alike, so the intermediate
    // PNG does not stay behind.
    ConvertTools::removeTemporaryFiles({upright});
    return failed;
}

// The output is one file for text or a single page, but a folder when several pages become images.
// Once that folder is made, the returns carry true as their second value, failed and cancelled
// ones included.
Outcome convertPDF(const QString &source, const QString &output, ConvertTarget target, const CancellationFlag *cancel)
{
    QPdfDocument document;
    const ConvertTools::ToolPath readable(source);
    const QPdfDocument::Error loaded = document.load(readable.path());
    if (loaded == QPdfDocument::Error::IncorrectPassword)
        return {error(QStringLiteral("this PDF is password protected"))};
    if (loaded != QPdfDocument::Error::None)
        return {error(QStringLiteral("couldn't open the PDF"))};
    const int pages = document.pageCount();
    switch (target) {
    case ConvertTarget::png:
    case ConvertTarget::jpg: {
        if (pages == 0)
            return {error(QStringLiteral("this PDF has no pages"))};
        if (pages == 1)
            return {renderPage(document, 0, output, target)};
        // mkdir fails when the path already exists, so pages are not mixed into an older folder;
        // the umask narrows the 0777.
        if (::mkdir(FileNames::toKernel(output).constData(), 0777) != 0)
            return {error(QStringLiteral("couldn't make the folder for the pages"))};
        const QString name = QFileInfo(source).fileName();
        for (int page = 0; page < pages; ++page) {
            // Polled between pages: a page being rendered is finished first, and pages already
            // written stay in the folder.
            if (cancel && cancel->isCancelled())
                return {FileOpError{QStringLiteral("Cancelled."), ECANCELED}, true};
            const QString file = output + u'/' + pageFileName(name, page + 1, pages, target);
            if (std::optional<FileOpError> failed = renderPage(document, page, file, target))
                return {failed, true};
        }
        return {std::nullopt, true};
    }
    case ConvertTarget::txt:
    case ConvertTarget::rtf:
    case ConvertTarget::docx: {
        QString text;
        for (int page = 0; page < pages; ++page) {
            // A line break between pages keeps the last word of one from running into the first of
            // the next; three pages get two breaks.
            if (page > 0)
                text += u'\n';
            text += document.getAllText(page).text();
        }
        // Trimming serves the test alone, and the text is written with its white space. A PDF
        // without pages ends here as well.
        if (text.trimmed().isEmpty())
            return {error(QStringLiteral("this PDF has no text to copy (it may be a scan)"))};
        if (target == ConvertTarget::txt)
            return {writeText(output, text.toUtf8())};
        if (target == ConvertTarget::rtf)
            return {writeText(output, rtfOf(text))};
        // Word: the text goes through LibreOffice as a plain-text document.
        const QString plain = ConvertTools::stagingPath(output, QStringLiteral("txt"));
        std::optional<FileOpError> failed = writeText(plain, text.toUtf8());
        if (!failed)
            failed = convertDocument(plain, output, ConvertTarget::docx, cancel);
        ConvertTools::removeTemporaryFiles({plain});
        return {failed};
    }
    default:
        return {error(QStringLiteral("PDF can't become ") + title(target, Kind::pdf))};
    }
}

// Adds the items in list order to one PDF in memory and writes it at the end, so an item that
// can't be read ends the call before the output is touched. Cancellation is polled once per item;
// the final write runs through.
std::optional<FileOpError> combineIntoPDF(const QStringList &items, const QString &output, const CancellationFlag *cancel)
{
    QPDF combined;
    combined.emptyPDF();
    QPDFPageDocumentHelper pages(combined);
    std::vector<std::unique_ptr<QPDF>> sources; // pages refer to them until the write
    // qpdf does not copy memory given to processMemoryFile and may read it as late as the write,
    // so the bytes must live as long as their QPDF.
    std::vector<std::unique_ptr<QByteArray>> imagePages;
    int added = 0;
    for (const QString &item : items) {
        if (cancel && cancel->isCancelled())
            return FileOpError{QStringLiteral("Cancelled."), ECANCELED};
        const QString name = nameOf(item);
        auto source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        if (QFileInfo(item).suffix().toLower() != QLatin1String("pdf")) {
            const QImage image = orientedImage(item);
            if (image.isNull())
                return error(QStringLiteral("couldn't read ") + name);
            double dpi = image.dotsPerMeterX() * 0.0254;
            // A resolution of 0 would divide by zero below; anything under 72 is raised to 72,
            // where one pixel is one point. An image 2400 pixels wide at 300 dpi gets a page of
            // 2400 * 72 / 300 = 576 points, 8 inches. The horizontal resolution serves both
            // directions.
            if (!(dpi >= 72))
                dpi = 72;
            // A page of the image's size at its own resolution, the image filling it.
            auto bytes = std::make_unique<QByteArray>();
            {
                // The block ends the writer and its buffer before the bytes are read. The page
                // setup has to come before painter.begin, which starts the first page; with
                // default margins the image would get a border.
                QBuffer buffer(bytes.get());
                buffer.open(QIODevice::WriteOnly);
                QPdfWriter writer(&buffer);
                writer.setPageSize(QPageSize(QSizeF(image.width() * 72.0 / dpi, image.height() * 72.0 / dpi),
                                             QPageSize::Point));
                writer.setPageMargins(QMarginsF(0, 0, 0, 0));
                writer.setResolution(int(std::lround(dpi)));
                QPainter painter;
                if (!painter.begin(&writer))
                    return error(QStringLiteral("couldn't add ") + name);
                // The target is the writer's own size rather than the image's, so rounding the
                // resolution to a whole number leaves no strip.
                painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
                painter.end();
            }
            try {
                source->processMemoryFile(FileNames::toKernel(name).constData(), bytes->constData(), size_t(bytes->size()));
            } catch (const std::exception &) {
                return error(QStringLiteral("couldn't add ") + name);
            }
            imagePages.push_back(std::move(bytes));
        } else {
            try {
                source->processFile(FileNames::toKernel(item).constData());
            } catch (const QPDFExc &failure) {
                // QPDFExc derives from std::exception, so it has to be caught first for the
                // password case to get its own message.
                if (failure.getErrorCode() == qpdf_e_password)
                    return error(name + QStringLiteral(" is password protected"));
                return error(QStringLiteral("couldn't open ") + name);
            } catch (const std::exception &) {
                return error(QStringLiteral("couldn't open ") + name);
            }
        }
        // The outer try covers reading the page list, which fails the whole call; the inner one
        // costs a single page.
        try {
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*source).getAllPages()) {
                try {
                    pages.addPage(page, false);
                    ++added;
                } catch (const std::exception &) {
                    // A page that cannot be copied is passed over.
                }
            }
        } catch (const std::exception &) {
            return error(QStringLiteral("couldn't open ") + name);
        }
        sources.push_back(std::move(source));
    }
    // Reached with an empty list, or when no page could be copied; without it a PDF with no pages
    // would be written.
    if (added == 0)
        return error(QStringLiteral("nothing to put in the PDF"));
    try {
        QPDFWriter writer(combined, FileNames::toKernel(output).constData());
        writer.write();
    } catch (const std::exception &) {
        return error(QStringLiteral("couldn't write the PDF"));
    }
    return std::nullopt;
}

} // namespace Converter
