/*
 * Puts one task about a page's text to the chat model. run() asks for the text, send() checks it
 * and starts the call, and finish() or fail() settles the state and emits changed(). Callbacks
 * carry the generation of the run that started them and do nothing once a newer run has raised it.
 */
#include "mail/MailAssistant.h"

#include "ai/CharacterLimit.h"
#include "ai/ChatCall.h"
#include "ai/PrivacyFilter.h"
#include "core/FutureResult.h"

#include <QJsonArray>
#include <QJsonObject>

QString MailAssistant::summarizeTask()
{
    return QStringLiteral("Summarize what's on screen. If it's an inbox, list what needs a reply or action first, "
                          "with sender and why. If it's one message or thread, give the key points, any dates, "
                          "amounts or asks, and a suggested short reply.");
}

QString MailAssistant::draftReplyTask()
{
    return QStringLiteral("Draft a short, natural reply to the open message. Match its language and tone. "
                          "Output only the reply text.");
}

QString MailAssistant::systemPrompt()
{
    return QStringLiteral("You help with email. You see the visible text of a webmail page. Be concise and use "
                          "Markdown. Never invent senders, dates or amounts that aren't in the text.");
}

QString MailAssistant::nothingReadable()
{
    return QStringLiteral("Nothing readable on screen yet. Sign in or open a message first.");
}

QString MailAssistant::privateKeyRefusal()
{
    return QStringLiteral("This page shows a private key, so Velto doesn't send it to the AI.");
}

QString MailAssistant::keptPageText(const QString &text)
{
    return firstCharacters(text, maxPageCharacters);
}

QString MailAssistant::userMessage(const QString &keptText, const QString &task)
{
    return QStringLiteral("Page text:\n\"\"\"\n") + keptText + QStringLiteral("\n\"\"\"\n\nTask: ") + task;
}

MailAssistant::MailAssistant(PageText pageText, ClientFactory client, QObject *parent)
    : QObject(parent)
    , m_pageText(std::move(pageText))
    , m_client(std::move(client))
{
}

// Defined here because the unique_ptr needs the complete ChatCall type to delete it, and the
// header only declares that class.
MailAssistant::~MailAssistant() = default;

void MailAssistant::run(const QString &task)
{
    // Raised before the old call is dropped, so an answer still on its way from an earlier run no
    // longer matches.
    const int generation = ++m_generation;
    m_call.reset();
    m_working = true;
    m_error.reset();
    m_answer.clear();
    Q_EMIT changed();
    // Without a text source, an empty page takes the same path and ends in the “nothing readable”
    // error.
    const QFuture<QString> text = m_pageText ? m_pageText() : QtFuture::makeReadyFuture(QString());
    onFutureResult(this, text, [this, generation, task](const QString &page) {
        if (generation == m_generation)
            send(page, task);
    });
}

void MailAssistant::send(const QString &pageText, const QString &task)
{
    const QString kept = keptPageText(pageText);
    // With a minimum of 20 the limit passed is 19, so 20 characters are enough and 19 are not.
    // Trimming serves this count only; the kept text is sent with its blanks.
    if (!exceedsCharacters(kept.trimmed(), minReadableCharacters - 1)) {
        fail(nothingReadable());
        return;
    }
    // Tests the same cut text that would go into the message, before a client is even made.
    if (holdsPrivateKey(kept)) {
        fail(privateKeyRefusal());
        return;
    }
    const LLMClient client = m_client ? m_client() : LLMClient::fromSettings(false);
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), systemPrompt()}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userMessage(kept, task)}},
    };
    m_call = client.chat(messages, {}, maxTokens, temperature);
    // The slot is connected after chat() has returned, so it relies on the call not emitting
    // finished from inside chat().
    const int generation = m_generation;
    connect(m_call.get(), &ChatCall::finished, this, [this, generation](const LLMClient::Result &result) {
        if (generation == m_generation)
            finish(result);
    });
}

void MailAssistant::finish(const LLMClient::Result &result)
{
    // A reply without text gives an empty answer and no error. Anything other than a reply must be
    // an LLMError, or std::get throws.
    if (const auto *reply = std::get_if<LLMClient::Reply>(&result)) {
        // An answer of megabytes is kept, shown and copied only in part, as the assistant's are.
        m_answer = cappedMessageText(reply->text.value_or(QString()).trimmed());
    } else {
        m_error = std::get<LLMClient::LLMError>(result).errorDescription();
    }
    m_working = false;
    // The call reported from inside itself: let it go once it has returned.
    if (ChatCall *done = m_call.release())
        done->deleteLater();
    // Emitted last, so a slot that reads the state or starts another run finds this one fully
    // settled.
    Q_EMIT changed();
}

// Ends a run that was stopped before its call was made; run() has already emptied m_call, so there
// is nothing to release.
void MailAssistant::fail(const QString &message)
{
    m_error = message;
    m_working = false;
    Q_EMIT changed();
}
