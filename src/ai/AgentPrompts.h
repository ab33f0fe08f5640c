#pragma once

#include "browser/PaneServices.h"

#include <QString>

// The system message in front of every request of an agent's run. The chat prompt tells
// the model how Velto works and how to write; the quick prompt (the search field's small
// answer panel) adds one line that keeps answers short. Both name the query forms that
// Velto's search accepts, read from the search layer itself.

QString chatSystemPrompt();
QString quickSystemPrompt();
QString systemPrompt(AgentMode mode);
