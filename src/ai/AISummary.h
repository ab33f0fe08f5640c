#pragma once

#include "ai/ImageDescriber.h"
#include "ai/LLMClient.h"
#include "core/CancellationFlag.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AISettings;
class ChatCall;

// The side panel's "AI Summary" of one item: one request without tools or conversation,
// never changing anything. A folder (not a package) is explained from its first 200
// visible, non-private entries and its size (a walk of at most 50,000 entries or 30
// seconds); a file is summarised from its extracted text (at most maxCharsPerFile
// characters); an image is described (ImageDescription). Both ask for at most 2048 tokens.
// The answer is always one text: the model's reply trimmed, a refusal or setting sentence,
// the extractor's reason, or the request's error description.
//
// Threads: made and used on the main thread; listing, measuring and extraction run on the
// extractor's pool. `finished` comes exactly once, never from inside summarize().
// Destroying the object or cancel() stops the walk, the extraction and the request, and
// nothing is emitted.
class AISummary : public QObject
{
    Q_OBJECT

public:
    // What a summary takes from the AI settings, copied when it starts.
    struct Setup
    {
        bool allowReadingContents = true;
        int maxCharsPerFile = 12000;
        LLMClient client;               // the text model
        ImageDescription::Setup vision; // for images
        static Setup fromSettings(const AISettings &settings);
    };

    static constexpr int maxTokens = 2048;
    static constexpr int maxFolderLines = 200;
    static constexpr qint64 maxWalkEntries = 50000;
    static constexpr double walkSeconds = 30;

    static QString readingOff() { return QStringLiteral("Reading file contents is turned off in Settings."); }

    // Summarises the item at `path`. The first form reads the shared settings.
    static std::unique_ptr<AISummary> summarize(const QString &path);
    static std::unique_ptr<AISummary> summarize(const QString &path, Setup setup);

    ~AISummary() override;

    void cancel();
    bool isFinished() const { return m_result.has_value(); }
    QString result() const { return m_result.value_or(QString()); }
    // The request itself failed (no answer from the endpoint): `result` is the error's sentence.
    bool failed() const { return m_failed; }

Q_SIGNALS:
    void finished(const QString &text);

private:
    // What the background step found: a final answer, a request to send, or an image.
    struct Prepared
    {
        std::optional<QString> answer;
        QJsonArray messages;
        bool image = false;
    };

    AISummary(QString path, Setup setup);
    void start();
    void prepared(const Prepared &found);
    void answered();
    void finish(const QString &text);
    static Prepared prepare(const QString &path, int limit, const CancellationFlag &cancel);

    QString m_path;
    Setup m_setup;
    std::shared_ptr<CancellationFlag> m_cancel = std::make_shared<CancellationFlag>();
    QFutureWatcher<Prepared> m_preparing;
    std::unique_ptr<ChatCall> m_call;
    std::unique_ptr<ImageDescription> m_description;
    std::optional<QString> m_result;
    bool m_failed = false;
};
