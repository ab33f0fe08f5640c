// Stands in for tools/ListingTools.cpp while a build has no listing and search tools.
#include "ai/AgentTool.h"
#include "ai/ToolCatalogue.h"

QFuture<QString> AgentTools::listDirectory(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::listDirectory));
}

QFuture<QString> AgentTools::searchFiles(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::searchFiles));
}

QFuture<QString> AgentTools::findByName(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::findByName));
}
