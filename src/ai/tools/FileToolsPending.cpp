// Stands in for tools/FileTools.cpp while a build has no file and drive tools.
#include "ai/AgentTool.h"
#include "ai/ToolCatalogue.h"

// Has the same signature as the method in the real tool file, so a build must take one of the two:
// linking both would define it twice. The call is unnamed because none of its arguments matter
// here.
QFuture<QString> AgentTools::readFile(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::readFile));
}

QFuture<QString> AgentTools::describeImage(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::describeImage));
}

QFuture<QString> AgentTools::fileInfo(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::fileInfo));
}

QFuture<QString> AgentTools::folderStats(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::folderStats));
}

QFuture<QString> AgentTools::listVolumes(const ToolCall &)
{
    return ToolCall::done(unavailableText(ToolNames::listVolumes));
}
