#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QStringList>

// The assistant's tools as the model sees them: definitions in the function-calling form of
// the chat-completions protocol (name, description for the model, JSON Schema of the
// arguments). Chat agents send all twelve; quick agents (the search field) send the ten
// that neither change files nor keep a to-do list. The catalogue only describes what the
// model may send; the handlers read arguments leniently (AgentTool.h).

namespace ToolNames {
inline constexpr QLatin1String listDirectory("list_directory");
// Answered by Velto's own search, which walks the scope's folders; there is no system-wide index to ask.
inline constexpr QLatin1String searchFiles("search_files");
inline constexpr QLatin1String readFile("read_file");
inline constexpr QLatin1String describeImage("describe_image");
inline constexpr QLatin1String fileInfo("file_info");
inline constexpr QLatin1String folderStats("folder_stats");
inline constexpr QLatin1String listVolumes("list_volumes");
inline constexpr QLatin1String findByName("find_by_name");
inline constexpr QLatin1String setTodos("set_todos");
inline constexpr QLatin1String showResults("show_results");
inline constexpr QLatin1String openFolder("open_folder");
inline constexpr QLatin1String proposePlan("propose_plan");
} // namespace ToolNames

// One definition: {"type": "function", "function": {"name", "description", "parameters":
// {"type": "object", "properties": properties, "required": required}}}.
QJsonObject toolSchema(const QString &name, const QString &description, const QJsonObject &properties,
                       const QStringList &required);

// The chat list: the twelve definitions in their fixed order. Built once per process, on
// first use; any thread.
const QJsonArray &agentToolSchemas();
// The quick list: the chat list without propose_plan and set_todos, in the same order.
const QJsonArray &quickToolSchemas();
// False exactly when the definition's "function" object names propose_plan or set_todos.
bool isQuickTool(const QJsonValue &definition);
