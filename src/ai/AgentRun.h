#pragma once

// The state of one run of an Agent, shared by Agent.cpp and AgentRun.cpp. Held by the run
// itself (the agent's task); destroying it aborts the request in flight and forgets the
// result of the tool that is working.
#include "ai/Agent.h"
#include "ai/ChatCall.h"

#include <QFutureWatcher>

struct Agent::Run
{
    ~Run()
    {
        // Stopped, replaced, or a new run begins: the tools' work of this run ends now.
        for (const std::function<void()> &stop : stops)
            stop();
    }

    int id = -1;       // the agent's runID that this run set when it started
    LLMClient client;  // from the settings at the start; later changes apply to the next run
    int requests = 0;
    std::unique_ptr<ChatCall> call;
    // The tool calls of the latest reply and the one in progress.
    QList<LLMClient::ToolCall> toolCalls;
    qsizetype callIndex = 0;
    bool planParked = false;
    std::unique_ptr<QFutureWatcher<QString>> tool;
    // What stops the tools' background work (ToolCall::whenRunStops).
    std::vector<std::function<void()>> stops;
};
