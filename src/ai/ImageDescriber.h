#pragma once

#include "ai/LLMClient.h"
#include "core/CancellationFlag.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AISettings;
class ChatCall;

// Turns an image file into a few sentences for the assistant: the describe_image tool
// (with the model's question) and the one-shot summary (without one). With a vision model
// set and the AI configured, a JPEG of at most 1024 pixels goes to that model (one request,
// max_tokens 700, temperature 0.2); otherwise, or when that request fails, the text visible
// in the image is recognised on this computer and returned with a label. Private images are
// refused before anything is read. The answer is always one text, never an error:
//
//   "refused: This image is inside a private or credential folder."
//   "Could not decode the image."                         (vision path, not an image)
//   the model's answer, trimmed                            (may be empty)
//   "Vision model unavailable (<error>). Visible text (text recognition):\n<text>"
//   "Image description failed: <error>"                    (request failed, no text)
//   "Visible text (text recognition):\n<text>"             (no vision path)
//   "AI isn't set up, and text recognition found no readable text in this image."
//   "No vision model is set, and text recognition found no readable text in this image."
//
// Threads: made and used on the main thread (the request needs its event loop); the JPEG
// and the recognition run on the extractor's pool. `finished` comes exactly once, never
// from inside describe(). Destroying the object, or cancel(), stops the request and the
// recognition at their next step, and nothing is emitted.
class ImageDescription : public QObject
{
    Q_OBJECT

public:
    // What a description takes from the AI settings, copied when it starts.
    struct Setup
    {
        bool configured = false; // AISettings::isConfigured
        QString visionModel;     // trimmed; empty: none set
        LLMClient client;        // the client for images
        static Setup fromSettings(const AISettings &settings);
    };

    static constexpr int maxTokens = 700;
    static QString refusal() { return QStringLiteral("refused: This image is inside a private or credential folder."); }
    static QString defaultPrompt();

    // Describes the image at `path`, answering `question` when given (even an empty one)
    // instead of the default prompt. The first form reads the shared settings.
    static std::unique_ptr<ImageDescription> describe(const QString &path, const std::optional<QString> &question);
    static std::unique_ptr<ImageDescription> describe(const QString &path, const std::optional<QString> &question,
                                                      Setup setup);

    ~ImageDescription() override;

    void cancel();
    bool isFinished() const { return m_result.has_value(); }
    // The answer; empty until finished.
    QString result() const { return m_result.value_or(QString()); }

Q_SIGNALS:
    void finished(const QString &text);

private:
    // What the first background step found.
    struct Prepared
    {
        bool refused = false;
        std::optional<QByteArray> jpeg;     // vision path
        std::optional<QString> recognized;  // no vision path
    };

    ImageDescription(QString path, std::optional<QString> question, Setup setup);
    void start();
    void prepared(const Prepared &found);
    void answered();
    void fellBack(const QString &error, const std::optional<QString> &text);
    void finish(const QString &text);
    bool visionPath() const { return m_setup.configured && !m_setup.visionModel.isEmpty(); }

    QString m_path;
    std::optional<QString> m_question;
    Setup m_setup;
    std::shared_ptr<CancellationFlag> m_cancel = std::make_shared<CancellationFlag>();
    QFutureWatcher<Prepared> m_preparing;
    QFutureWatcher<std::optional<QString>> m_recognizing;
    std::unique_ptr<ChatCall> m_call;
    std::optional<QString> m_result;
};
