#pragma once

#include "ai/LLMClient.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChatCall;

// The mail assistant's one request at a time: the text visible on the selected account's
// page and one task (a summary, a draft reply or the person's question) go to the chat
// model, and the trimmed answer comes back. Only that page text leaves the computer, never
// the page's markup, its address or its cookies, and a page that holds a private key is
// refused before anything is sent. It never acts on the mail.
//
// Main thread: made, run and reporting there. Destroying it drops a request still running
// (the answer never shows); a request started while one runs is refused by the panel's
// disabled controls, and here by dropping the older one.
class MailAssistant : public QObject
{
    Q_OBJECT

public:
    // The text of the selected account's page; empty when there is none or it cannot be read.
    using PageText = std::function<QFuture<QString>()>;
    // The client a request uses, asked at every run (the settings may have changed).
    using ClientFactory = std::function<LLMClient()>;

    static constexpr int maxPageCharacters = 14000; // grapheme clusters sent at most
    static constexpr int minReadableCharacters = 20;
    static constexpr int maxTokens = 2048;
    static constexpr double temperature = 0.2;

    static QString summarizeTask();
    static QString draftReplyTask();
    static QString systemPrompt();
    static QString nothingReadable();
    static QString privateKeyRefusal();
    // The first maxPageCharacters grapheme clusters of `text`, cut, never trimmed.
    static QString keptPageText(const QString &text);
    // The user message of a request: the page text in a quoted block, then the task.
    static QString userMessage(const QString &keptText, const QString &task);

    MailAssistant(PageText pageText, ClientFactory client, QObject *parent = nullptr);
    ~MailAssistant() override;

    // Starts one request with `task`: the answer and the error are cleared at once.
    void run(const QString &task);

    bool working() const { return m_working; }
    QString answer() const { return m_answer; }
    std::optional<QString> error() const { return m_error; }

Q_SIGNALS:
    // Any of working, answer and error changed.
    void changed();

private:
    void send(const QString &pageText, const QString &task);
    void finish(const LLMClient::Result &result);
    void fail(const QString &message);

    PageText m_pageText;
    ClientFactory m_client;
    std::unique_ptr<ChatCall> m_call;
    int m_generation = 0;
    bool m_working = false;
    QString m_answer;
    std::optional<QString> m_error;
};
