#include "ai/ChatCall.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadStorage>
#include <QtConcurrentRun>
#include <QFutureWatcher>

#include <cstring>

namespace {

// One manager per thread: a manager and its replies belong to the thread that made them.
// Shared by every call on that thread, so connections to the endpoint are reused.
QNetworkAccessManager &networkForThisThread()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

// Qt turns an HTTP status into an error code of its own (ContentNotFoundError for 404 …);
// those replies still carry their status and body. Codes below 100 are the network's own
// (no connection, a connection cut in the middle of the body, a failed TLS handshake), and
// any error without a status means no HTTP reply came at all.
bool isNetworkFailure(QNetworkReply::NetworkError error, bool hasStatus)
{
    return error != QNetworkReply::NoError && (int(error) < 100 || !hasStatus);
}

QString networkSentence(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: return QStringLiteral("The network connection was lost.");
    case QNetworkReply::TimeoutError: return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A TLS error caused the secure connection to fail.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The Internet connection appears to be offline.");
    default: return QStringLiteral("The AI request failed: %1.").arg(reply->errorString());
    }
}

// A request body Qt can read once and never rewind.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_offset);
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

bool isQuotaError(const QByteArray &body)
{
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    const QJsonValue code = error.toObject().value(QStringLiteral("code"));
    return error.isObject() && code.isString() && code.toString() == QLatin1String("quota");
}

// A stream of server-sent events: by its type, or by its first line for a server that
// streams without saying so.
bool isEventStream(const QByteArray &contentType, const QByteArray &body)
{
    if (contentType.trimmed().toLower().startsWith("text/event-stream"))
        return true;
    const qsizetype start = body.indexOf("data:");
    return start >= 0 && body.left(start).trimmed().isEmpty();
}

// What a 200 reply that is not JSON held, for the error: its status, type and start.
QString notJsonDetail(const QByteArray &contentType, const QByteArray &body)
{
    const QString type = contentType.isEmpty() ? QStringLiteral("no content type")
                                               : QString::fromLatin1(contentType.trimmed());
    if (body.trimmed().isEmpty())
        return QStringLiteral("status 200, ") + type + QStringLiteral(", an empty body");
    QString start = QString::fromUtf8(body.left(400));
    for (QChar &c : start) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    }
    start = start.simplified();
    constexpr qsizetype shown = 80;
    if (start.size() > shown) {
        qsizetype end = shown;
        if (start.at(end - 1).isHighSurrogate())
            --end;
        start = start.left(end) + QStringLiteral("…");
    }
    return QStringLiteral("status 200, ") + type + QStringLiteral(", beginning “") + start + QStringLiteral("”");
}

// The wait a "Retry-After" value asks for (delay seconds or an HTTP date), or none when it
// says nothing usable.
std::optional<int> retryAfterMs(const QByteArray &value, const QDateTime &now)
{
    constexpr qint64 day = 24 * 3600 * 1000;
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt : std::optional<int>(int(std::min(seconds * 1000, day)));
    QString date = QString::fromLatin1(text);
    // HTTP dates end in "GMT", which Qt's RFC 2822 reader does not take.
    if (date.endsWith(QLatin1String(" GMT")))
        date = date.chopped(4) + QStringLiteral(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    return int(std::clamp<qint64>(now.msecsTo(when), 0, day));
}

// `result` with the key masked in every text the server wrote. A model's answer may rightly
// speak of "Bearer" tokens; there only the key itself is hidden.
LLMClient::Result masked(const LLMClient::Result &result, const QString &key)
{
    if (const auto *error = std::get_if<LLMClient::LLMError>(&result))
        return error->masked(key);
    const auto &reply = std::get<LLMClient::Reply>(result);
    if (key.isEmpty() || !reply.text || !reply.text->contains(key))
        return result;
    LLMClient::Reply copy = reply;
    copy.text = withSecretsMasked(*reply.text, key, false);
    copy.message.insert(QStringLiteral("content"), *copy.text);
    return copy;
}

QString tooLargeText()
{
    return QStringLiteral("the reply is larger than %1 MiB.").arg(LLMClient::maxReplyBytes / (1024 * 1024));
}

} // namespace

ChatCall::ChatCall(std::variant<LLMClient::BuiltRequest, LLMClient::LLMError> built, std::shared_ptr<ChatTimers> timers)
    : m_timers(timers ? std::move(timers) : ChatTimers::system())
{
    if (const auto *error = std::get_if<LLMClient::LLMError>(&built)) {
        // Reported from the event loop, once the caller has connected to finished.
        QMetaObject::invokeMethod(this, [this, failure = *error] { finish(failure); }, Qt::QueuedConnection);
        return;
    }
    m_request = std::get<LLMClient::BuiltRequest>(std::move(built));
    startAttempt();
}

ChatCall::~ChatCall()
{
    dropReply();
}

void ChatCall::cancel()
{
    if (isFinished())
        return;
    finish(LLMClient::LLMError::cancelled());
}

void ChatCall::startAttempt()
{
    m_body.clear();
    m_requestSent = false;
    ++m_requestsSent;
    // When the server drops the connection after the request went out, Qt quietly connects
    // again and resends it, up to three sends per reply. That is right for a GET and wrong
    // here: the model may already be writing the answer. A body that can be read only once
    // makes Qt give up instead (ContentReSendError), and the lost connection counts as this
    // attempt's failure, so the whole call never sends more than three times.
    QNetworkRequest request = m_request.request;
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_request.body.size());
    auto *body = new OneShotBody(m_request.body);
    QNetworkReply *reply = networkForThisThread().post(request, body);
    body->setParent(reply);
    m_reply = reply;
    // Bounds what Qt buffers between two reads; readBody drains it.
    reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::requestSent, this, [this] { m_requestSent = true; });
    connect(reply, &QNetworkReply::uploadProgress, this, &ChatCall::restartIdleTimer);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ChatCall::checkAnnouncedLength);
    connect(reply, &QIODevice::readyRead, this, &ChatCall::readBody);
    connect(reply, &QNetworkReply::finished, this, &ChatCall::replyFinished);
    restartIdleTimer();
    m_exchangeTimer = m_timers->start(ChatTimers::Purpose::ExchangeTimeout, exchangeTimeoutMs, [this] { timedOut(); });
}

void ChatCall::restartIdleTimer()
{
    m_idleTimer = m_timers->start(ChatTimers::Purpose::IdleTimeout, idleTimeoutMs, [this] { timedOut(); });
}

void ChatCall::checkAnnouncedLength()
{
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > LLMClient::maxReplyBytes)
        finish(LLMClient::LLMError::badResponse(tooLargeText()));
    else if (known && length > m_body.capacity())
        m_body.reserve(length); // one allocation, not a copy of all read so far at every growth
}

void ChatCall::readBody()
{
    restartIdleTimer();
    const qint64 available = m_reply->bytesAvailable();
    if (m_body.size() + available > LLMClient::maxReplyBytes) {
        finish(LLMClient::LLMError::badResponse(tooLargeText()));
        return;
    }
    m_body += m_reply->readAll();
}

void ChatCall::timedOut()
{
    const bool sent = m_requestSent;
    dropReply();
    const auto error = LLMClient::LLMError::network(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    if (sent)
        finish(error);
    else
        retryAfterFailure(error);
}

void ChatCall::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (reply->bytesAvailable() > 0)
        readBody();
    if (isFinished())
        return;
    m_idleTimer.reset();
    m_exchangeTimer.reset();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    m_retryAfter = reply->rawHeader(QByteArrayLiteral("Retry-After"));
    const QNetworkReply::NetworkError error = reply->error();
    const QString sentence = isNetworkFailure(error, statusAttribute.isValid()) ? networkSentence(reply) : QString();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (!sentence.isEmpty()) {
        // Qt's refusal to resend is the lost connection that caused it.
        const int code = error == QNetworkReply::ContentReSendError ? QNetworkReply::RemoteHostClosedError : error;
        retryAfterFailure(LLMClient::LLMError::network(code, sentence));
        return;
    }
    handleStatus(statusAttribute.isValid() ? statusAttribute.toInt() : 0);
}

void ChatCall::handleStatus(int status)
{
    if (status == 200) {
        readReply();
        return;
    }
    const QString bodyText = QString::fromUtf8(m_body.left(LLMClient::maxErrorBodyBytes));
    const auto error = LLMClient::LLMError::http(status, bodyText);
    if ((status == 429 && !isQuotaError(m_body)) || status >= 500)
        retryAfterStatus(error, retryAfterMs(m_retryAfter, m_timers->now()));
    else
        finish(error);
}

void ChatCall::readReply()
{
    m_reading = std::make_unique<QFutureWatcher<LLMClient::Result>>();
    connect(m_reading.get(), &QFutureWatcherBase::finished, this, [this] {
        // Not destroyed inside its own signal (finish may end the call's life).
        QFutureWatcher<LLMClient::Result> *watcher = m_reading.release();
        watcher->deleteLater();
        replyRead(watcher->result());
    });
    // Reading and masking a reply of many megabytes take a while: never on the call's thread.
    m_reading->setFuture(QtConcurrent::run([body = std::exchange(m_body, {}), type = m_contentType, key = m_request.apiKey] {
        if (isEventStream(type, body))
            return masked(LLMClient::parseEventStream(body), key);
        LLMClient::Result result = LLMClient::parseResponse(body);
        const auto *error = std::get_if<LLMClient::LLMError>(&result);
        if (error && error->kind() == LLMClient::LLMError::Kind::InvalidJson)
            return masked(LLMClient::LLMError::invalidJson(notJsonDetail(type, body)), key);
        return masked(result, key);
    }));
}

void ChatCall::replyRead(const LLMClient::Result &result)
{
    const auto *error = std::get_if<LLMClient::LLMError>(&result);
    if (error && error->kind() == LLMClient::LLMError::Kind::InvalidJson)
        retryAfterFailure(*error);
    else
        finish(result);
}

void ChatCall::retryAfterStatus(const LLMClient::LLMError &error, std::optional<int> serverWaitMs)
{
    if (m_attempt + 1 >= maxAttempts)
        finish(error);
    else
        nextAttemptAfter(serverWaitMs ? std::min(*serverWaitMs, longestWaitMs) : 1500 * (m_attempt + 1));
}

void ChatCall::retryAfterFailure(const LLMClient::LLMError &error)
{
    if (m_attempt + 1 >= maxAttempts)
        finish(error);
    else
        nextAttemptAfter(1000);
}

void ChatCall::nextAttemptAfter(int milliseconds)
{
    m_waitTimer = m_timers->start(ChatTimers::Purpose::RetryWait, milliseconds, [this] {
        m_waitTimer.reset();
        ++m_attempt;
        startAttempt();
    });
}

void ChatCall::dropReply()
{
    m_reading.reset(); // a reply being read is forgotten; the reading ends on its own
    m_idleTimer.reset();
    m_exchangeTimer.reset();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ChatCall::finish(const LLMClient::Result &result)
{
    if (isFinished())
        return;
    dropReply();
    m_waitTimer.reset();
    m_body.clear();
    // Replies were masked where they were read; an error is a short text.
    const auto *error = std::get_if<LLMClient::LLMError>(&result);
    m_result = error ? LLMClient::Result(error->masked(m_request.apiKey)) : result;
    Q_EMIT finished(*m_result);
}
