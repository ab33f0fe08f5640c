// Reading what the chat-completions endpoint answers, and the sentences for its failures.
#include "ai/LLMClient.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

// A list whose every element is an object; none when the value is anything else.
std::optional<QJsonArray> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray list = value.toArray();
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            return std::nullopt;
    }
    return list;
}

std::optional<QJsonObject> objectIn(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The span from the first "{" to the last "}", when there is one.
std::optional<QString> braceSpan(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || first >= last)
        return std::nullopt;
    return text.mid(first, last - first + 1);
}

QString compact(const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The first `limit` characters and "…"; a pair of surrogates is never split.
QString shortened(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QStringLiteral("…");
}

} // namespace

LLMClient::Result LLMClient::parseResponse(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return LLMError::invalidJson(parseError.errorString());
    if (!document.isObject())
        return LLMError::badResponse(QStringLiteral("not JSON"));
    const QJsonObject top = document.object();

    const QJsonValue error = top.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QStringLiteral("message"));
        return LLMError::badResponse(message.isString() ? message.toString() : compact(error));
    }

    const std::optional<QJsonArray> choices = objectList(top.value(QStringLiteral("choices")));
    const QJsonValue messageValue = choices && !choices->isEmpty()
                                        ? choices->first().toObject().value(QStringLiteral("message"))
                                        : QJsonValue();
    if (!messageValue.isObject())
        return LLMError::badResponse(QString::fromUtf8(body.left(300)));
    QJsonObject message = messageValue.toObject();

    Reply reply;
    QJsonArray rewritten;
    const std::optional<QJsonArray> calls = objectList(message.value(QStringLiteral("tool_calls")));
    for (const QJsonValue &callValue : calls.value_or(QJsonArray())) {
        QJsonObject call = callValue.toObject();
        const QJsonValue function = call.value(QStringLiteral("function"));
        const QJsonValue name = function.toObject().value(QStringLiteral("name"));
        if (!function.isObject() || !name.isString())
            continue;
        const QJsonValue arguments = function.toObject().value(QStringLiteral("arguments"));
        QString argumentText = QStringLiteral("{}");
        if (arguments.isString())
            argumentText = arguments.toString();
        else if (arguments.isObject() || arguments.isArray())
            argumentText = compact(arguments);
        const QJsonValue idValue = call.value(QStringLiteral("id"));
        const QString id = idValue.isString() && !idValue.toString().isEmpty()
                               ? idValue.toString()
                               : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        reply.toolCalls.append({id, name.toString(), argumentText});
        call.insert(QStringLiteral("id"), id);
        rewritten.append(call);
    }
    if (rewritten.isEmpty())
        message.remove(QStringLiteral("tool_calls"));
    else
        message.insert(QStringLiteral("tool_calls"), rewritten);

    const QJsonValue content = message.value(QStringLiteral("content"));
    if (content.isString())
        reply.text = content.toString();
    reply.message = message;
    return reply;
}

std::optional<QString> LLMClient::errorMessage(const QString &body)
{
    std::optional<QString> found;
    QString current = body;
    for (int pass = 0; pass < 6; ++pass) {
        const std::optional<QString> span = braceSpan(current);
        const std::optional<QJsonObject> object = span ? objectIn(*span) : std::nullopt;
        if (!object)
            break;
        const QJsonValue error = object->value(QStringLiteral("error"));
        const QJsonValue errorMessage = error.toObject().value(QStringLiteral("message"));
        const QJsonValue topMessage = object->value(QStringLiteral("message"));
        if (error.isObject() && errorMessage.isString())
            current = errorMessage.toString();
        else if (topMessage.isString())
            current = topMessage.toString();
        else if (error.isString())
            current = error.toString();
        else
            break;
        found = current;
    }
    if (!found)
        return std::nullopt;
    // A message of nothing but blanks says nothing; the status's own sentence does better.
    const QString trimmed = found->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString LLMClient::LLMError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Http: {
        const int status = m_code;
        if (status >= 500 && status <= 599)
            return QStringLiteral("The AI service is having trouble right now. Try again in a minute.");
        if (const std::optional<QString> message = errorMessage(m_text)) {
            const QString text = shortened(*message, 220);
            return status == 400 ? QStringLiteral("The AI couldn't handle that request: ") + text : text;
        }
        if (status == 401 || status == 403)
            return QStringLiteral("The AI service refused the request. Check the API key in Settings › AI.");
        if (status == 429)
            return QStringLiteral("The AI service is busy right now. Try again in a minute.");
        return QStringLiteral("The AI request failed (error %1). Try again, or start a new chat.").arg(status);
    }
    case Kind::BadResponse: return QStringLiteral("Unexpected AI response: ") + m_text;
    case Kind::NotConfigured:
        return QStringLiteral("AI isn't set up. Add your own API key in Settings → AI.");
    case Kind::Refused:
    case Kind::Network: return m_text;
    case Kind::InvalidJson:
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    case Kind::Cancelled: return QStringLiteral("The request was cancelled.");
    }
    return {};
}

std::optional<QJsonObject> parseToolArguments(const QString &arguments)
{
    if (std::optional<QJsonObject> whole = objectIn(arguments))
        return whole;
    if (const std::optional<QString> span = braceSpan(arguments))
        return objectIn(*span);
    return std::nullopt;
}
