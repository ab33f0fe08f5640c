#include "ai/LLMClient.h"

#include "ai/AISettings.h"
#include "ai/ChatCall.h"

#include <QJsonDocument>
#include <QUrl>

LLMClient LLMClient::fromSettings(bool vision)
{
    return fromSettings(AISettings::shared(), vision);
}

LLMClient LLMClient::fromSettings(const AISettings &settings, bool vision)
{
    LLMClient client;
    client.baseURL = settings.baseURL();
    client.apiKey = settings.effectiveAPIKey();
    client.model = vision ? settings.visionModel() : settings.model();
    return client;
}

std::unique_ptr<ChatCall> LLMClient::chat(const QJsonArray &messages, const QJsonArray &tools, int maxTokens,
                                          double temperature) const
{
    return std::unique_ptr<ChatCall>(new ChatCall(buildRequest(messages, tools, maxTokens, temperature), timers));
}

std::variant<LLMClient::BuiltRequest, LLMClient::LLMError>
LLMClient::buildRequest(const QJsonArray &messages, const QJsonArray &tools, int maxTokens, double temperature) const
{
    QString base = baseURL.trimmed();
    const bool local = isLocalEndpoint(base);
    if (apiKey.isEmpty() && !local)
        return LLMError::notConfigured();
    if (!isUsableAPIKey(apiKey)) {
        return LLMError::refused(QStringLiteral(
            "The API key holds a control character, such as a line break, so Velto didn't send it. "
            "Enter the key again in Settings › AI, or correct VELTO_API_KEY."));
    }
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/chat/completions"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return LLMError::badResponse(QStringLiteral("Bad base URL"));
    // Plain http is readable by anyone on the way; only this computer's own servers get a key over it.
    if (!apiKey.isEmpty() && scheme != QLatin1String("https") && !local) {
        return LLMError::refused(QStringLiteral(
            "Velto didn't send your API key to %1 because the address uses plain http, which anyone on the "
            "network can read. Use an https address, or a server on this computer.").arg(url.host()));
    }

    QJsonObject body;
    body.insert(QStringLiteral("model"), model);
    body.insert(QStringLiteral("messages"), messages);
    body.insert(QStringLiteral("max_tokens"), maxTokens);
    body.insert(QStringLiteral("temperature"), temperature);
    body.insert(QStringLiteral("stream"), false);
    if (!tools.isEmpty()) {
        body.insert(QStringLiteral("tools"), tools);
        body.insert(QStringLiteral("tool_choice"), QStringLiteral("auto"));
    }

    QNetworkRequest request(url);
    // A redirect would carry the key and the conversation to another address; its status
    // fails the call instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    if (!apiKey.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
    return BuiltRequest{request, QJsonDocument(body).toJson(QJsonDocument::Compact), apiKey};
}
