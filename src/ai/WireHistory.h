#pragma once

#include "ai/CharacterLimit.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Upkeep of an agent's wire history: the messages it sends to the chat-completions
// endpoint, oldest first, without the system message. Endpoints refuse a conversation in
// which an assistant message with tool calls is not followed by one tool message per call,
// and every request carries the whole conversation; these two functions keep both in hand.
// Pure functions of their arguments; any thread. Only the keys "role", "tool_calls", "id",
// "tool_call_id" and "content" are read; a message has a role only when "role" is a string.

// What a filler reply to an unanswered tool call says.
QString interruptedToolText();

// The history made valid: after every assistant message with a non-empty list of tool-call
// objects come exactly its tool replies, one per call id in call order (the first reply to
// each id that appears before the next assistant message; a filler where none does); the
// other messages found in between follow them in their order; every other tool message is
// dropped. A valid history comes back unchanged. One pass: O(n).
QList<QJsonObject> repairToolHistory(const QList<QJsonObject> &history);

// Only the newest messages travel whole.
inline constexpr int wholeRecentMessages = 24;
// Older tool results are cut to this many characters.
inline constexpr int shortenedToolCharacters = 600;

// maxMessageCharacters and cappedMessageText, the cut every AI text takes, are in
// CharacterLimit.h.

// The copy of `history` one request sends: every message whose content is a string of more
// than 24000 characters (an answer of many megabytes) keeps its cappedMessageText; below 25
// messages nothing else changes; else every tool message before the newest 24 whose content
// is a string of more than 600 characters keeps its first 600 and
// "\n…(older tool output shortened)". Copies only the messages it changes.
QList<QJsonObject> compactHistory(const QList<QJsonObject> &history);
