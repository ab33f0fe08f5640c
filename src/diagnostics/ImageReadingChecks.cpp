// What the assistant refuses and reads of pictures: a key folder's image is refused before
// anything is read; a rendered picture of text and a PDF made only of such a picture are
// read back by text recognition. Fixtures in "ocr-test" of the self-test root, left there.
#include "diagnostics/ExtractCheckSupport.h"
#include "diagnostics/SelfTest.h"
#include "diagnostics/SelfTestImages.h"

#include "ai/ContentExtractor.h"
#include "ai/ImageDescriber.h"

#include <QDir>

namespace {

// The future's result, or nothing when it did not finish in time. The event loop keeps running.
template<typename T>
std::optional<T> awaitResult(QFuture<T> future, int timeoutMs)
{
    if (!selfTestWait([&] { return future.isFinished(); }, timeoutMs) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

} // namespace

std::optional<ContentExtractor::Result> selfTestExtract(const QString &path, int limit)
{
    return awaitResult(ContentExtractor::extractInBackground(path, limit), 120000);
}

void runImageReadingChecks(const SelfTestContext &context)
{
    // No such file exists: the answer must come from the path alone. No settings are needed
    // (nor read) for a refusal.
    auto description =
        ImageDescription::describe(QStringLiteral("/home/test/.ssh/id_rsa.png"), std::nullopt, ImageDescription::Setup{});
    selfTestWait([&] { return description->isFinished(); }, 60000);
    const QString reply = description->result();
    selfTestCheck(reply.startsWith(QLatin1String("refused:")),
                  QStringLiteral("privacy: describeImage refuses sensitive paths (%1)").arg(reply));

    const QString folder = context.root + QStringLiteral("/ocr-test");
    QDir().mkpath(folder);
    const QString sample = folder + QStringLiteral("/sample.png");
    selfTestTextImage(QStringLiteral("VELTO 12345")).save(sample, "png");
    const QString text =
        awaitResult(ContentExtractor::searchableTextInBackground(sample, 20000), 120000).value_or(std::nullopt).value_or(QString());
    selfTestCheck(text.contains(QLatin1String("VELTO")) && text.contains(QLatin1String("12345")),
                  QStringLiteral("vision OCR: reads PNG text (%1)").arg(text));

    const QString scanned = folder + QStringLiteral("/scanned.pdf");
    writeImageOnlyPdf(scanned, {selfTestTextImage(QStringLiteral("SCAN 98765"))});
    const std::optional<ContentExtractor::Result> result = selfTestExtract(scanned, 12000);
    const auto *read = result ? std::get_if<ContentExtractor::Text>(&*result) : nullptr;
    if (!read) {
        // In place of the check's own line, which would have no text to show.
        selfTestFail(QStringLiteral("vision OCR: image-only PDF fallback did not return text"));
        return;
    }
    selfTestCheck(read->text.contains(QLatin1String("SCAN")) && read->text.contains(QLatin1String("98765")),
                  QStringLiteral("vision OCR: image-only PDF fallback reads text (%1)").arg(read->text));
}
