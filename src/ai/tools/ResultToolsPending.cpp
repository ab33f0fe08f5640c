// Stands in for tools/ResultTools.cpp while a build has no result and navigation tools.
#include "ai/AgentTool.h"
#include "ai/ToolCatalogue.h"

QFuture<QString> AgentTools::showResults(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::showResults));
}

QFuture<QString> AgentTools::openFolder(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::openFolder));
}
