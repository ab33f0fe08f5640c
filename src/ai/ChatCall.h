#pragma once

#include "ai/ChatTimers.h"
#include "ai/LLMClient.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QNetworkReply;

// One conversation turn in flight, made by LLMClient::chat. Lives on the thread that made
// it; every signal and slot runs there, and nothing blocks it.
//
// Attempts and retries (at most three attempts, the same request each time):
//  - 200: the reply is read on the thread pool (a reply of many megabytes never holds up the
//    call's thread) and returned; a stream of server-sent events is read as one reply
//    (LLMClient::parseEventStream); a body the JSON reader cannot read is retried after
//    1 s and ends in an error that says what came back (status, content type, its first
//    characters); any other unusable body fails at once.
//  - 429 whose error code is "quota": fails at once. Other 429 and 5xx: retried after 1.5 s,
//    then 3 s, or after the server's "Retry-After" (seconds or an HTTP date) when it sends
//    one, never longer than 3 s; the last status is the error.
//  - any other status, including redirects (never followed: they would carry the key
//    elsewhere): fails at once.
//  - a network error is retried after 1 s, then 1 s; except a time-out once the request was
//    sent, which fails at once (the model may be generating the answer: a slow local model
//    must not do it three times).
//  - a body longer than LLMClient::maxReplyBytes fails as a bad response as soon as that is
//    known, without being held whole.
// An attempt times out after 60 s without bytes moving, or 600 s in all.
// The result has the key masked in every text that came from the server (withSecretsMasked).
class ChatCall : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxAttempts = 3;
    static constexpr int idleTimeoutMs = 60 * 1000;
    static constexpr int exchangeTimeoutMs = 600 * 1000;
    // The longest wait between two attempts, whatever a server asks for.
    static constexpr int longestWaitMs = 3000;

    // Aborts the exchange or the wait; no signal follows.
    ~ChatCall() override;

    // Ends the call at once: the request in flight is aborted, a wait stops, and finished
    // is emitted with a Cancelled error before this returns. Does nothing once finished.
    void cancel();

    bool isFinished() const { return m_result.has_value(); }
    // The outcome; only meaningful once finished.
    const LLMClient::Result &result() const { return *m_result; }
    // Requests sent so far (0 when the call failed before sending, else 1 to 3).
    int requestsSent() const { return m_requestsSent; }

Q_SIGNALS:
    // Emitted exactly once, on the call's thread: the reply or the error.
    void finished(const LLMClient::Result &result);

private:
    friend class LLMClient;
    ChatCall(std::variant<LLMClient::BuiltRequest, LLMClient::LLMError> built, std::shared_ptr<ChatTimers> timers);

    void startAttempt();
    void readBody();
    void checkAnnouncedLength();
    void restartIdleTimer();
    void timedOut();
    void replyFinished();
    void handleStatus(int status);
    void readReply();
    void replyRead(const LLMClient::Result &result);
    void retryAfterStatus(const LLMClient::LLMError &error, std::optional<int> serverWaitMs);
    void retryAfterFailure(const LLMClient::LLMError &error);
    void nextAttemptAfter(int milliseconds);
    // Aborts the attempt in flight without hearing from it again.
    void dropReply();
    void finish(const LLMClient::Result &result);

    LLMClient::BuiltRequest m_request;
    std::shared_ptr<ChatTimers> m_timers;
    int m_attempt = 0;
    int m_requestsSent = 0;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QByteArray m_contentType;  // of the finished attempt's reply
    QByteArray m_retryAfter;   // the same
    bool m_requestSent = false;
    std::unique_ptr<QFutureWatcher<LLMClient::Result>> m_reading;
    std::unique_ptr<ChatTimers::Timer> m_idleTimer;
    std::unique_ptr<ChatTimers::Timer> m_exchangeTimer;
    std::unique_ptr<ChatTimers::Timer> m_waitTimer;
    std::optional<LLMClient::Result> m_result;
};
