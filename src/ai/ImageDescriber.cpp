#include "ai/ImageDescriber.h"

#include "ai/AISettings.h"
#include "ai/ChatCall.h"
#include "ai/ContentExtractor.h"
#include "ai/PrivacyFilter.h"
#include "ai/ReadableFile.h"
#include "ai/TextRecognizer.h"
#include "core/BoundedWork.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrentRun>
#include <QFutureWatcher>
#include <QPromise>

namespace {

const QString visibleTextLabel = QStringLiteral("Visible text (text recognition):\n");

} // namespace

ImageDescription::Setup ImageDescription::Setup::fromSettings(const AISettings &settings)
{
    return {settings.isConfigured(), settings.visionModel().trimmed(), LLMClient::fromSettings(settings, true)};
}

QString ImageDescription::defaultPrompt()
{
    return QStringLiteral("Describe this image for a file manager: what it shows, any visible text (verbatim, short), and "
                          "what kind of file it probably is (photo, screenshot, receipt, diagram, etc.).");
}

std::unique_ptr<ImageDescription> ImageDescription::describe(const QString &path, const std::optional<QString> &question)
{
    return describe(path, question, Setup::fromSettings(AISettings::shared()));
}

std::unique_ptr<ImageDescription> ImageDescription::describe(const QString &path, const std::optional<QString> &question,
                                                             Setup setup)
{
    std::unique_ptr<ImageDescription> made(new ImageDescription(path, question, std::move(setup)));
    made->start();
    return made;
}

ImageDescription::ImageDescription(QString path, std::optional<QString> question, Setup setup)
    : m_path(std::move(path))
    , m_question(std::move(question))
    , m_setup(std::move(setup))
{
}

ImageDescription::~ImageDescription()
{
    cancel();
}

void ImageDescription::cancel()
{
    m_cancel->cancel();
    m_preparing.disconnect(this);
    m_recognizing.disconnect(this);
    m_call.reset();
}

void ImageDescription::start()
{
    const bool vision = visionPath();
    connect(&m_preparing, &QFutureWatcher<Prepared>::finished, this, [this] {
        if (m_preparing.future().resultCount() > 0)
            prepared(m_preparing.result());
        else
            finish(QStringLiteral("Image description failed: reading the image took too long."));
    });
    m_preparing.setFuture(QtConcurrent::run(&ContentExtractor::pool(), [path = m_path, vision, cancel = m_cancel](QPromise<Prepared> &promise) {
        const std::optional<Prepared> found = runWithin<Prepared>(
            ContentExtractor::defaultTimeLimitMs, cancel.get(), [path, vision](const CancellationFlag &stop) {
                Prepared made;
                // Judged before anything of the file is read, and then what was opened.
                auto opened = ReadableFile::open(path);
                if (const auto *problem = std::get_if<ReadableFile::Problem>(&opened)) {
                    made.refused = *problem == ReadableFile::Problem::refused;
                    return made;
                }
                const ReadableFile &file = std::get<ReadableFile>(opened);
                if (vision) {
                    made.jpeg = ContentExtractor::jpegThumbnail(file.descriptor(), ContentExtractor::visionPixels,
                                                                QFileInfo(path).suffix().toLower().toLatin1());
                } else {
                    made.recognized = TextRecognizer::imageText(file.readerPath(), ContentExtractor::recognitionPixels, &stop);
                    // A picture of a key or a credentials file is as private as the file.
                    made.refused = made.recognized && holdsSecret(*made.recognized);
                }
                return made;
            });
        if (found)
            promise.addResult(*found);
    }));
}

void ImageDescription::prepared(const Prepared &found)
{
    if (found.refused) {
        finish(refusal());
        return;
    }
    if (!visionPath()) {
        if (found.recognized)
            finish(visibleTextLabel + *found.recognized);
        else if (!m_setup.visionModel.isEmpty())
            finish(QStringLiteral("AI isn't set up, and text recognition found no readable text in this image."));
        else
            finish(QStringLiteral("No vision model is set, and text recognition found no readable text in this image."));
        return;
    }
    if (!found.jpeg) {
        finish(QStringLiteral("Could not decode the image."));
        return;
    }
    const QString url = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(found.jpeg->toBase64());
    const QJsonArray content{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), m_question.value_or(defaultPrompt())}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                    {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), url}}}}};
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                    {QStringLiteral("content"), QStringLiteral("You describe images concisely and accurately.")}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}};
    m_call = m_setup.client.chat(messages, {}, maxTokens, 0.2);
    connect(m_call.get(), &ChatCall::finished, this, &ImageDescription::answered);
}

void ImageDescription::answered()
{
    const LLMClient::Result outcome = m_call->result();
    m_call.release()->deleteLater(); // it is still emitting
    if (const auto *reply = std::get_if<LLMClient::Reply>(&outcome)) {
        finish(reply->text.value_or(QString()).trimmed());
        return;
    }
    const QString error = std::get<LLMClient::LLMError>(outcome).errorDescription();
    connect(&m_recognizing, &QFutureWatcher<std::optional<QString>>::finished, this,
            [this, error] { fellBack(error, m_recognizing.result()); });
    m_recognizing.setFuture(QtConcurrent::run(&ContentExtractor::pool(), [path = m_path, cancel = m_cancel] {
        return runWithin<std::optional<QString>>(ContentExtractor::defaultTimeLimitMs, cancel.get(),
                                                 [path](const CancellationFlag &stop) {
                                                     return TextRecognizer::imageText(path, ContentExtractor::recognitionPixels, &stop);
                                                 })
            .value_or(std::nullopt);
    }));
}

void ImageDescription::fellBack(const QString &error, const std::optional<QString> &text)
{
    if (text && holdsSecret(*text)) {
        finish(refusal());
        return;
    }
    if (text)
        finish(QStringLiteral("Vision model unavailable (%1). ").arg(error) + visibleTextLabel + *text);
    else
        finish(QStringLiteral("Image description failed: ") + error);
}

void ImageDescription::finish(const QString &text)
{
    if (m_result)
        return;
    m_result = text;
    Q_EMIT finished(text);
}
