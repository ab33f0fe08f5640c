/*
 * Keeps a chat history in the shape an endpoint accepts and limits its size. repairToolHistory
 * regroups tool replies behind the assistant message that asked for them and fills the gaps.
 * compactHistory only shortens contents and neither adds, drops nor moves messages, so the pairing
 * of calls and replies survives it.
 */
#include "ai/WireHistory.h"

#include "ai/CharacterLimit.h"

#include <QHash>
#include <QJsonArray>

#include <optional>

namespace {

const QString roleKey = QStringLiteral("role");
const QString contentKey = QStringLiteral("content");
const QString toolRole = QStringLiteral("tool");

std::optional<QString> roleOf(const QJsonObject &message)
{
    const QJsonValue role = message.value(roleKey);
    return role.isString() ? std::optional<QString>(role.toString()) : std::nullopt;
}

// A message without a string role matches no role, so it is handled like any other plain message.
bool hasRole(const QJsonObject &message, QLatin1String role)
{
    const std::optional<QString> own = roleOf(message);
    return own && *own == role;
}

// The call ids of an assistant message, in call order ("" for a call without a string id);
// none when "tool_calls" is not a non-empty list of objects.
std::optional<QStringList> callIds(const QJsonObject &message)
{
    const QJsonValue calls = message.value(QStringLiteral("tool_calls"));
    if (!calls.isArray() || calls.toArray().isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &call : calls.toArray()) {
        if (!call.isObject())
            return std::nullopt;
        const QJsonValue id = call.toObject().value(QStringLiteral("id"));
        ids.append(id.isString() ? id.toString() : QString());
    }
    return ids;
}

} // namespace

QString interruptedToolText()
{
    return QStringLiteral("error: interrupted before this finished. Run it again if it's still needed.");
}

// For example, an assistant message calling a and b, then a user message, then the reply to b,
// becomes: assistant, filler for a, reply to b, user message.
QList<QJsonObject> repairToolHistory(const QList<QJsonObject> &history)
{
    const QLatin1String assistant("assistant");
    QList<QJsonObject> result;
    result.reserve(history.size());
    qsizetype read = 0;
    while (read < history.size()) {
        const QJsonObject &message = history[read++];
        // A tool message that does not follow its assistant message belongs to nothing.
        if (hasRole(message, QLatin1String("tool")))
            continue;
        result.append(message);
        if (!hasRole(message, assistant))
            continue;
        const std::optional<QStringList> ids = callIds(message);
        // Without usable calls, tool messages that follow are dropped by the check at the top of
        // the loop.
        if (!ids)
            continue;

        QHash<QString, QJsonObject> replies;
        QList<QJsonObject> setAside;
        // Shares `read` with the outer loop and stops on the next assistant message without
        // consuming it, so the outer loop handles that one next.
        for (; read < history.size() && !hasRole(history[read], assistant); ++read) {
            const QJsonObject &next = history[read];
            if (!hasRole(next, QLatin1String("tool"))) {
                setAside.append(next);
                continue;
            }
            const QJsonValue answers = next.value(QStringLiteral("tool_call_id"));
            // The first reply to an id wins; later ones and replies to unknown ids are dropped.
            if (answers.isString() && ids->contains(answers.toString()) && !replies.contains(answers.toString()))
                replies.insert(answers.toString(), next);
        }
        // Walks the calls, not the replies, which restores call order and gives every call a
        // message, even when two share an id.
        for (const QString &id : *ids) {
            const auto reply = replies.constFind(id);
            if (reply != replies.constEnd()) {
                result.append(*reply);
            } else {
                result.append(QJsonObject{{roleKey, toolRole},
                                          {QStringLiteral("tool_call_id"), id},
                                          {contentKey, interruptedToolText()}});
            }
        }
        result.append(setAside);
    }
    return result;
}

QList<QJsonObject> compactHistory(const QList<QJsonObject> &history)
{
    QList<QJsonObject> copy = history;
    // With 30 messages this is 6, so indexes 0 to 5 count as older.
    const qsizetype older = history.size() > wholeRecentMessages ? history.size() - wholeRecentMessages : 0;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QJsonValue content = history[i].value(contentKey);
        if (!content.isString())
            continue;
        const QString text = content.toString();
        // Tested first, so an old tool result over both limits gets the shorter cut. Exactly 600
        // characters stay whole.
        if (i < older && hasRole(history[i], QLatin1String("tool")) && exceedsCharacters(text, shortenedToolCharacters)) {
            copy[i].insert(contentKey, QString(firstCharacters(text, shortenedToolCharacters)
                                               + QStringLiteral("\n…(older tool output shortened)")));
        } else if (exceedsCharacters(text, maxMessageCharacters)) {
            copy[i].insert(contentKey, cappedMessageText(text));
        }
    }
    return copy;
}
