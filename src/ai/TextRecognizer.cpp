#include "ai/TextRecognizer.h"

#include "ai/CharacterLimit.h"
#include "ai/PrivacyFilter.h"
#include "ai/ReadableFile.h"
#include "core/ImageReading.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <memory>
#include <utility>

namespace {

// Where Debian's tesseract-ocr-eng puts its data.
constexpr char debianDataFolder[] = "/usr/share/tesseract-ocr/5/tessdata";

// This thread's engine, made on first use; null when it cannot start (no data).
tesseract::TessBaseAPI *engine()
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> made;
    thread_local bool failed = false;
    if (made || failed)
        return made.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The engine writes its notes ("Estimating resolution …") to standard error unless told
    // otherwise; the self test's output must stay its own.
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    const QByteArray folder = FileNames::toKernel(TextRecognizer::dataFolder());
    if (api->Init(folder.constData(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        failed = true;
        return nullptr;
    }
    made = std::move(api);
    return made.get();
}

// Words the engine is less sure of are left out: on a photo without text it reads stray
// letters into shapes and texture, sure of them at about 30 to 60 of 100.
constexpr float minimumConfidence = 60;

QString trimmedText(const char *utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

} // namespace

QString TextRecognizer::dataFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TESSDATA_PREFIX");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(debianDataFolder) : fromEnvironment;
}

std::optional<QString> TextRecognizer::recognizeText(const QImage &image, const CancellationFlag *cancel)
{
    if (image.isNull() || isCancelled(cancel))
        return std::nullopt;
    tesseract::TessBaseAPI *api = engine();
    if (!api)
        return std::nullopt;
    // Alpha over white, as the picture is seen; then one grey byte per pixel.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void *flag, int) { return static_cast<const CancellationFlag *>(flag)->isCancelled(); };
    monitor.cancel_this = const_cast<CancellationFlag *>(cancel);
    const bool failed = api->Recognize(cancel ? &monitor : nullptr) != 0;
    QStringList lines;
    if (!failed && !isCancelled(cancel)) {
        std::unique_ptr<tesseract::ResultIterator> word(api->GetIterator());
        QStringList words;
        if (word && !word->Empty(tesseract::RIL_WORD)) {
            do {
                const std::unique_ptr<char[]> text(word->GetUTF8Text(tesseract::RIL_WORD));
                const QString trimmed = text ? trimmedText(text.get()) : QString();
                if (!trimmed.isEmpty() && word->Confidence(tesseract::RIL_WORD) >= minimumConfidence)
                    words.append(trimmed);
                if (word->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) && !words.isEmpty())
                    lines.append(std::exchange(words, {}).join(QLatin1Char(' ')));
            } while (word->Next(tesseract::RIL_WORD));
        }
        if (!words.isEmpty())
            lines.append(words.join(QLatin1Char(' ')));
    }
    api->Clear(); // drop the picture and the results; the engine stays for the next call
    if (failed || isCancelled(cancel))
        return std::nullopt;
    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QString> TextRecognizer::imageText(const QString &path, int pixels, const CancellationFlag *cancel)
{
    const auto opened = ReadableFile::open(path);
    const auto *file = std::get_if<ReadableFile>(&opened);
    if (!file)
        return std::nullopt;
    // What an SVG links to is not this file: it is never read here.
    const std::optional<QImage> image = readScaledImage(file->descriptor(), pixels, LinkedImages::leftOut,
                                                        QFileInfo(path).suffix().toLower().toLatin1());
    if (!image)
        return std::nullopt;
    return recognizeText(*image, cancel);
}

std::optional<QString> TextRecognizer::ocrPDF(const QString &path, int maxChars, int maxPages, const CancellationFlag *cancel)
{
    const auto opened = ReadableFile::open(path);
    const auto *file = std::get_if<ReadableFile>(&opened);
    if (!file)
        return std::nullopt;
    QPdfDocument document;
    if (document.load(file->readerPath()) != QPdfDocument::Error::None)
        return std::nullopt;
    const int pages = qMin(document.pageCount(), maxPages);
    QString result;
    for (int page = 0; page < pages; ++page) {
        if (isCancelled(cancel))
            return std::nullopt;
        const QSizeF points = document.pagePointSize(page);
        if (!(points.width() > 0) || !(points.height() > 0))
            continue;
        const double scale = qMin(2200.0 / qMax(points.width(), points.height()), 2.0);
        const QSize size(qMax(1, int(points.width() * scale)), qMax(1, int(points.height() * scale)));
        const std::optional<QImage> drawn = renderPdfPage(document, page, size);
        if (!drawn)
            continue;
        if (const std::optional<QString> text = recognizeText(*drawn, cancel)) {
            result += QStringLiteral("\n--- page %1 (OCR) ---\n").arg(page + 1) + *text;
            if (exceedsCharacters(result, maxChars - 1))
                break; // at least maxChars now
        }
    }
    if (isCancelled(cancel))
        return std::nullopt;
    const QString trimmed = result.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return firstCharacters(trimmed, qMax(0, maxChars));
}
