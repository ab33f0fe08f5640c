// Reading what the chat-completions endpoint answers, and the sentences for its failures.
#include "ai/LLMClient.h"

#include <QJsonDocument>
#include <QRegularExpression>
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

namespace {

// Reads a completion object: an "error" object fails, else the first choice's message is
// the reply. `body` only serves the failure text.
LLMClient::Result replyFromCompletion(const QJsonObject &top, const QByteArray &body)
{
    using LLMError = LLMClient::LLMError;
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

    LLMClient::Reply reply;
    QJsonArray rewritten;
    const std::optional<QJsonArray> calls = objectList(message.value(QStringLiteral("tool_calls")));
    for (const QJsonValue &callValue : calls.value_or(QJsonArray())) {
        QJsonObject call = callValue.toObject();
        const QJsonValue functionValue = call.value(QStringLiteral("function"));
        const QJsonValue name = functionValue.toObject().value(QStringLiteral("name"));
        if (!functionValue.isObject() || !name.isString())
            continue;
        QJsonObject function = functionValue.toObject();
        const QJsonValue arguments = function.value(QStringLiteral("arguments"));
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
        // Sent back as the wire format has it: a string, whatever shape the server used.
        function.insert(QStringLiteral("arguments"), argumentText);
        call.insert(QStringLiteral("function"), function);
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

// One tool call being put together from stream chunks.
struct StreamedCall
{
    QJsonObject call;  // id, type and the other keys, as the chunks gave them
    QString name;
    QString arguments;
    bool hasArguments = false;
};

void appendString(QString &into, const QJsonValue &piece, bool &seen)
{
    if (piece.isString()) {
        into += piece.toString();
        seen = true;
    }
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
    return replyFromCompletion(document.object(), body);
}

LLMClient::Result LLMClient::parseEventStream(const QByteArray &body)
{
    QString content;
    QString reasoning;
    bool hasContent = false;
    bool hasReasoning = false;
    QString role = QStringLiteral("assistant");
    std::optional<QJsonObject> wholeMessage; // a chunk that carried a whole message
    QList<std::pair<qint64, StreamedCall>> calls; // by index, in order of appearance
    int chunks = 0;

    for (const QByteArray &rawLine : body.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("data:"))
            continue; // comments, "event:", "id:", blank separators
        const QByteArray payload = line.sliced(5).trimmed();
        if (payload == "[DONE]")
            break;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject chunk = document.object();
        if (chunk.value(QStringLiteral("error")).isObject())
            return replyFromCompletion(chunk, payload);
        const std::optional<QJsonArray> choices = objectList(chunk.value(QStringLiteral("choices")));
        if (!choices || choices->isEmpty())
            continue;
        ++chunks;
        const QJsonObject choice = choices->first().toObject();
        if (choice.value(QStringLiteral("message")).isObject()) {
            wholeMessage = choice.value(QStringLiteral("message")).toObject();
            continue;
        }
        const QJsonObject delta = choice.value(QStringLiteral("delta")).toObject();
        if (delta.value(QStringLiteral("role")).isString())
            role = delta.value(QStringLiteral("role")).toString();
        appendString(content, delta.value(QStringLiteral("content")), hasContent);
        appendString(reasoning, delta.value(QStringLiteral("reasoning_content")), hasReasoning);
        const std::optional<QJsonArray> pieces = objectList(delta.value(QStringLiteral("tool_calls")));
        for (const QJsonValue &pieceValue : pieces.value_or(QJsonArray())) {
            const QJsonObject piece = pieceValue.toObject();
            const QJsonValue indexValue = piece.value(QStringLiteral("index"));
            const qint64 index = indexValue.isDouble() ? qint64(indexValue.toDouble()) : qint64(calls.size());
            auto at = std::find_if(calls.begin(), calls.end(), [index](const auto &entry) { return entry.first == index; });
            if (at == calls.end()) {
                calls.append({index, StreamedCall()});
                at = calls.end() - 1;
            }
            StreamedCall &made = at->second;
            for (auto it = piece.begin(); it != piece.end(); ++it) {
                if (it.key() != QLatin1String("index") && it.key() != QLatin1String("function")
                    && !(it.value().isString() && it.value().toString().isEmpty()))
                    made.call.insert(it.key(), it.value());
            }
            const QJsonObject function = piece.value(QStringLiteral("function")).toObject();
            bool named = false;
            appendString(made.name, function.value(QStringLiteral("name")), named);
            appendString(made.arguments, function.value(QStringLiteral("arguments")), made.hasArguments);
        }
    }

    QJsonObject message;
    if (wholeMessage) {
        message = *wholeMessage;
    } else if (chunks > 0) {
        message.insert(QStringLiteral("role"), role);
        message.insert(QStringLiteral("content"), hasContent ? QJsonValue(content) : QJsonValue(QJsonValue::Null));
        if (hasReasoning)
            message.insert(QStringLiteral("reasoning_content"), reasoning);
        QJsonArray toolCalls;
        for (const auto &[index, made] : std::as_const(calls)) {
            QJsonObject call = made.call;
            QJsonObject function{{QStringLiteral("name"), made.name}};
            if (made.hasArguments)
                function.insert(QStringLiteral("arguments"), made.arguments);
            call.insert(QStringLiteral("function"), function);
            toolCalls.append(call);
        }
        if (!toolCalls.isEmpty())
            message.insert(QStringLiteral("tool_calls"), toolCalls);
    } else {
        return LLMError::badResponse(QStringLiteral(
            "the server sent a stream of events (text/event-stream) instead of one reply, and no part of it "
            "held a message."));
    }
    const QJsonObject top{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
    return replyFromCompletion(top, body);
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
    case Kind::InvalidJson: return QStringLiteral("The AI service's reply isn't JSON (") + m_text + QStringLiteral(").");
    case Kind::Cancelled: return QStringLiteral("The request was cancelled.");
    }
    return {};
}

LLMClient::LLMError LLMClient::LLMError::masked(const QString &key) const
{
    LLMError copy = *this;
    copy.m_text = withSecretsMasked(m_text, key);
    return copy;
}

QString withSecretsMasked(const QString &text, const QString &key, bool bearerTokens)
{
    // QString, not auto: with QStringBuilder a returned `a + b` would refer to dead temporaries.
    auto mask = [](QStringView hidden) -> QString {
        return QStringLiteral("••••") + (hidden.size() > 8 ? hidden.right(4).toString() : QString());
    };
    QString result = text;
    if (!key.isEmpty() && result.contains(key))
        result.replace(key, mask(key));
    if (bearerTokens) {
        static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)([^\\s\"'`,;<>\\\\]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        QString masked;
        qsizetype done = 0;
        for (QRegularExpressionMatchIterator it = bearer.globalMatch(result); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QStringView token = match.capturedView(2);
            if (token.startsWith(QStringLiteral("••••")))
                continue; // the key, already masked
            masked += QStringView(result).mid(done, match.capturedStart(2) - done);
            masked += mask(token);
            done = match.capturedEnd(2);
        }
        if (done > 0)
            result = masked + QStringView(result).mid(done);
    }
    return result;
}

std::optional<QJsonObject> parseToolArguments(const QString &arguments)
{
    if (std::optional<QJsonObject> whole = objectIn(arguments))
        return whole;
    if (const std::optional<QString> span = braceSpan(arguments))
        return objectIn(*span);
    return std::nullopt;
}
