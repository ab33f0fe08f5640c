#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class AISettings;
class ChatCall;
class ChatTimers;

// The assistant's one way into the network: a conversation sent to the OpenAI-compatible
// chat-completions endpoint of the AI settings, and the answer read back. A small value,
// copied wherever it goes; it holds no state between calls. A copy of the settings is
// taken when it is made, so later changes do not affect a call in flight.
//
// Wire format. POST <base>/chat/completions with a compact JSON body: "model", "messages"
// (the caller's message objects, passed through unchanged), "max_tokens", "temperature",
// "stream": false, and "tools" with "tool_choice": "auto" only when tools are given;
// headers Content-Type application/json, User-Agent, and "Authorization: Bearer <key>" only
// when there is a key. At most three attempts (see ChatCall for the retry rules).
//
// What a server says never shows the key: every error text and reply text a call returns has
// the key, and anything written as "Bearer <token>" in an error, masked (withSecretsMasked).
class LLMClient
{
public:
    // One tool call of an assistant message.
    struct ToolCall
    {
        QString id;        // the reply's id, or a fresh UUID when it had none
        QString name;      // the function name
        QString arguments; // JSON text: the reply's string as sent, or its object serialised, or "{}"

        bool operator==(const ToolCall &) const = default;
    };

    // What one successful call returns.
    struct Reply
    {
        std::optional<QString> text; // "content" when it is a string
        QList<ToolCall> toolCalls;   // in reply order
        // The reply's message as sent, with "tool_calls" rewritten to the calls above (each
        // with its id, and its arguments as the JSON text above: the wire format takes a
        // string, and strict servers refuse an object) or removed when none is usable; the
        // caller puts it back into the conversation unchanged.
        QJsonObject message;
    };

    // Why a call failed; errorDescription() is the sentence for the person. The first four
    // kinds are the client's own; the rest stand for the network's error, a 200 body the
    // JSON reader could not read, and the caller's cancellation.
    class LLMError
    {
    public:
        enum class Kind {
            Http,          // a reply with another status than 200 (0: not an HTTP reply)
            BadResponse,   // a 200 reply that cannot be used, or a base address that is no URL
            NotConfigured, // no key, and the endpoint is not on this computer
            Refused,       // the request would have been unsafe; the text says why
            Network,       // no connection, time-out, lost connection …
            InvalidJson,   // a 200 body that is not JSON at all
            Cancelled,     // the caller cancelled
        };

        static LLMError http(int status, const QString &body) { return {Kind::Http, status, body}; }
        static LLMError badResponse(const QString &text) { return {Kind::BadResponse, 0, text}; }
        static LLMError notConfigured() { return {Kind::NotConfigured, 0, {}}; }
        static LLMError refused(const QString &sentence) { return {Kind::Refused, 0, sentence}; }
        // `networkError` is a QNetworkReply::NetworkError; `sentence` the description.
        static LLMError network(int networkError, const QString &sentence) { return {Kind::Network, networkError, sentence}; }
        // `detail` says what came back instead (see ChatCall), or is the reader's message.
        static LLMError invalidJson(const QString &detail) { return {Kind::InvalidJson, 0, detail}; }
        static LLMError cancelled() { return {Kind::Cancelled, 0, {}}; }

        Kind kind() const { return m_kind; }
        // The HTTP status (Http) or the QNetworkReply::NetworkError (Network); else 0.
        int code() const { return m_code; }
        // The body text (Http, at most 8000 bytes' worth), the detail (BadResponse), the
        // sentence (Refused, Network) or what came back instead of JSON (InvalidJson).
        QString text() const { return m_text; }
        // The same error with withSecretsMasked applied to its text.
        LLMError masked(const QString &key) const;

        // The user-facing text; every AI feature shows it as it stands.
        QString errorDescription() const;

        bool operator==(const LLMError &) const = default;

    private:
        LLMError(Kind kind, int code, QString text) : m_kind(kind), m_code(code), m_text(std::move(text)) {}
        Kind m_kind;
        int m_code;
        QString m_text;
    };

    // A call's outcome: the reply or the error.
    using Result = std::variant<Reply, LLMError>;

    QString baseURL; // as stored; trimmed only when the request is built
    QString apiKey;  // empty: no Authorization header
    QString model;   // sent as it stands
    // The clock for time-outs and the waits between attempts; none means real timers.
    std::shared_ptr<ChatTimers> timers;

    // The client for the shared settings: the effective key, and the vision model when
    // `vision` is set (image description), else the text model. On the main thread, where
    // the settings live; the copy may then go to any thread.
    static LLMClient fromSettings(bool vision = false);
    // The same for `settings` (a private instance: tests, the self test).
    static LLMClient fromSettings(const AISettings &settings, bool vision);

    // Starts one conversation turn on the calling thread, which must run an event loop;
    // never blocks. `tools` empty sends no tool list. The call reports once through
    // ChatCall::finished (also when it fails before sending anything); destroying it
    // cancels it silently.
    std::unique_ptr<ChatCall> chat(const QJsonArray &messages, const QJsonArray &tools, int maxTokens,
                                   double temperature) const;

    // The request every attempt of a call sends, or the error that stops it before any
    // attempt. Exposed for the tests of the wire format.
    struct BuiltRequest
    {
        QNetworkRequest request;
        QByteArray body;
        QString apiKey; // masked in whatever the server says
    };
    std::variant<BuiltRequest, LLMError> buildRequest(const QJsonArray &messages, const QJsonArray &tools,
                                                      int maxTokens, double temperature) const;

    // Reads the body of a 200 reply.
    static Result parseResponse(const QByteArray &body);
    // Reads a 200 reply that came as a stream of server-sent events ("text/event-stream",
    // "data: {chunk}" lines, "data: [DONE]" at the end) although none was asked for: the
    // chunks' deltas are joined into one message (content and reasoning text appended,
    // tool calls merged by their index) and read like parseResponse's. A stream with no
    // usable chunk fails as a bad response that says so.
    static Result parseEventStream(const QByteArray &body);
    // The readable message inside an error body, following JSON nested in message texts
    // for at most 6 levels; none when the body holds none.
    static std::optional<QString> errorMessage(const QString &body);

    static QString userAgent() { return QStringLiteral("Velto/1.2 (Linux file manager)"); }
    // The most of a reply body that is read; a longer one fails as a bad response.
    static constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;
    // How much of an error body the Http error keeps.
    static constexpr qsizetype maxErrorBodyBytes = 8000;
};

// `text` with every occurrence of `key` (when it is not empty), and with `bearerTokens` every
// token after "Bearer ", replaced by "••••" and the hidden text's last four characters; a
// hidden text of eight characters or fewer shows no character of its own. Pure; any thread.
QString withSecretsMasked(const QString &text, const QString &key, bool bearerTokens = true);

// Reads a tool call's arguments leniently: the whole text as a JSON object, else the span
// from the first "{" to the last "}" (prose or a code fence around it); none otherwise.
std::optional<QJsonObject> parseToolArguments(const QString &arguments);
