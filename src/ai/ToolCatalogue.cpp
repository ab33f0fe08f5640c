/*
 * Builds the JSON definitions that tell a chat model which tools it may call and with which
 * arguments. Small helpers each make one piece of JSON Schema, buildChatList nests those pieces
 * into whole definitions, and toolSchema adds the outer wrapper. agentToolSchemas keeps the built
 * list for the life of the process. quickToolSchemas filters that same list through isQuickTool
 * instead of building a second one, so a definition edited in buildChatList changes in both lists.
 */
#include "ai/ToolCatalogue.h"

#include "core/SearchQuery.h"

namespace {

// An empty description leaves the key out altogether: typed("string") gives just {"type":
// "string"}. Callers add "items" or "enum" to the returned object themselves.
QJsonObject typed(const char *type, const QString &description = {})
{
    QJsonObject schema{{QStringLiteral("type"), QLatin1String(type)}};
    if (!description.isEmpty())
        schema.insert(QStringLiteral("description"), description);
    return schema;
}

// Every argument that names a file or folder.
QJsonObject pathSchema()
{
    return typed("string", QStringLiteral("Absolute path (or ~/...)"));
}

// The description belongs to the array, not to its elements; without one the result is {"type":
// "array", "items": {"type": "string"}}.
QJsonObject stringList(const QString &description = {})
{
    QJsonObject schema = typed("array", description);
    schema.insert(QStringLiteral("items"), typed("string"));
    return schema;
}

// Serves both as the argument schema of a tool and as the schema of objects nested in an array.
// The names in `required` are not compared with the keys of `properties`, so keep the two in step
// when renaming an argument. Both keys are written even when empty, as for list_volumes, which
// takes no arguments.
QJsonObject objectSchema(const QJsonObject &properties, const QStringList &required)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

// Still a string schema, narrowed to the listed spellings.
QJsonObject enumSchema(const QStringList &values)
{
    QJsonObject schema = typed("string");
    schema.insert(QStringLiteral("enum"), QJsonArray::fromStringList(values));
    return schema;
}

// The search tool lists exactly the forms the search layer understands.
QString searchDescription()
{
    // The fixed text ends in a line break so that the list of forms starts on a line of its own.
    // That list is fetched while the catalogue is built, and the catalogue then keeps the result.
    return QStringLiteral("Search files with Velto's own search, which walks the folders of the scope. Plain words "
                          "match names and the contents of text files. These query forms are understood; anything "
                          "else is searched as plain words:\n")
           + acceptedSearchFormsText();
}

// The order of the entries is the order in which both lists present the tools. The bare tool names
// are the ToolNames constants, which also key the table in builtInTool, so a new tool needs an
// entry in both places.
QJsonArray buildChatList()
{
    using namespace ToolNames;
    // Both fields are required, so an entry sent by the schema has a title and one of the three
    // states.
    const QJsonObject todoItem = objectSchema(
        {{QStringLiteral("title"), typed("string")},
         {QStringLiteral("status"), enumSchema({QStringLiteral("pending"), QStringLiteral("in_progress"),
                                                QStringLiteral("completed")})}},
        {QStringLiteral("title"), QStringLiteral("status")});
    // stringList cannot be used here because the elements are objects, so "items" is set by hand.
    QJsonObject todoItems = typed("array");
    todoItems.insert(QStringLiteral("items"), todoItem);

    // One schema covers all seven kinds of operation. Only "op" and "path" are required because
    // the other fields depend on the kind: trash needs just those two, while rename also wants
    // "new_name". The schema cannot express that here, so the field descriptions tell the model
    // which kind each one is for.
    const QJsonObject operation = objectSchema(
        {{QStringLiteral("op"),
          enumSchema({QStringLiteral("create_folder"), QStringLiteral("move"), QStringLiteral("copy"),
                      QStringLiteral("rename"), QStringLiteral("trash"), QStringLiteral("add_tags"),
                      QStringLiteral("set_tags")})},
         {QStringLiteral("path"),
          typed("string", QStringLiteral("Item to act on (absolute). For create_folder: the full path of the new folder."))},
         {QStringLiteral("destination_folder"), typed("string", QStringLiteral("For move/copy: the folder to put it in."))},
         {QStringLiteral("new_name"),
          typed("string", QStringLiteral("For rename: the new file name including extension."))},
         {QStringLiteral("tags"), stringList(QStringLiteral("For add_tags/set_tags."))}},
        {QStringLiteral("op"), QStringLiteral("path")});
    QJsonObject operations = typed("array");
    operations.insert(QStringLiteral("items"), operation);

    const QString path = QStringLiteral("path");
    const QString scope = QStringLiteral("scope");
    // An argument is optional when it stands in the properties but not in the last list:
    // list_directory must get "path" and may leave out "include_hidden".
    return QJsonArray{
        toolSchema(listDirectory, QStringLiteral("List a folder: names, sizes, modified dates, tags."),
                   {{path, pathSchema()}, {QStringLiteral("include_hidden"), typed("boolean")}}, {path}),
        toolSchema(searchFiles, searchDescription(),
                   {{QStringLiteral("query"), typed("string")}, {scope, pathSchema()}}, {QStringLiteral("query")}),
        toolSchema(readFile, QStringLiteral("Read the text of a document (txt, md, code, PDF, DOCX, RTF, HTML…)."),
                   {{path, pathSchema()}, {QStringLiteral("max_chars"), typed("integer")}}, {path}),
        toolSchema(describeImage, QStringLiteral("Look at an image file with a vision model and describe it."),
                   {{path, pathSchema()},
                    {QStringLiteral("question"), typed("string", QStringLiteral("Optional specific question about the image"))}},
                   {path}),
        toolSchema(fileInfo, QStringLiteral("Metadata for one file: kind, size, dates, tags, download source."),
                   {{path, pathSchema()}}, {path}),
        toolSchema(folderStats, QStringLiteral("Total size and file counts by extension for a folder (recursive)."),
                   {{path, pathSchema()}}, {path}),
        toolSchema(listVolumes, QStringLiteral("List mounted drives (internal and external) with free and total space."),
                   {}, {}),
        toolSchema(findByName,
                   QStringLiteral("Find files or folders whose name contains the given text (case- and "
                                  "accent-insensitive, tolerant of small typos), walking the folders directly. "
                                  "Without a scope it walks the home folder and the external drives."),
                   {{QStringLiteral("name"), typed("string")}, {scope, pathSchema()},
                    {QStringLiteral("folders_only"), typed("boolean")}},
                   {QStringLiteral("name")}),
        toolSchema(setTodos, QStringLiteral("Show the user a to-do list for a multi-step task and update it as you go."),
                   {{QStringLiteral("items"), todoItems}}, {QStringLiteral("items")}),
        toolSchema(showResults, QStringLiteral("Show a list of files to the user in the file browser."),
                   {{QStringLiteral("title"), typed("string")}, {QStringLiteral("paths"), stringList()}},
                   {QStringLiteral("paths")}),
        toolSchema(openFolder, QStringLiteral("Navigate the user's file browser to a folder."), {{path, pathSchema()}},
                   {path}),
        toolSchema(proposePlan,
                   QStringLiteral("Propose file changes for the user to approve. Nothing happens until they approve."),
                   {{QStringLiteral("summary"),
                     typed("string", QStringLiteral("One sentence: what the plan does and why"))},
                    {QStringLiteral("operations"), operations}},
                   {QStringLiteral("summary"), QStringLiteral("operations")}),
    };
}

} // namespace

// The name goes inside the nested "function" object, not at the top level; isQuickTool looks it up
// there, so the two must agree on the nesting.
QJsonObject toolSchema(const QString &name, const QString &description, const QJsonObject &properties,
                       const QStringList &required)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"),
                        QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("description"), description},
                                    {QStringLiteral("parameters"), objectSchema(properties, required)}}}};
}

const QJsonArray &agentToolSchemas()
{
    // C++ initialises a local static once, even when several threads arrive together; the others
    // wait. The list is const from then on, so the returned reference can be read without a lock.
    static const QJsonArray list = buildChatList();
    return list;
}

const QJsonArray &quickToolSchemas()
{
    // The first call here also builds the chat list if nobody has asked for it yet. isQuickTool
    // must not call back into this function, since entering a static's initialiser again is
    // undefined.
    static const QJsonArray list = [] {
        QJsonArray kept;
        for (const QJsonValue &definition : agentToolSchemas()) {
            if (isQuickTool(definition))
                kept.append(definition);
        }
        return kept;
    }();
    return list;
}

// Works by exclusion: a tool added to the chat list also reaches the quick agents unless it is
// named here.
bool isQuickTool(const QJsonValue &definition)
{
    // Each toObject() gives an empty object when the value is something else, so a malformed
    // definition ends in an undefined name and not in an error.
    const QJsonValue name = definition.toObject().value(QStringLiteral("function")).toObject().value(QStringLiteral("name"));
    if (!name.isString())
        return true;
    return name.toString() != ToolNames::proposePlan && name.toString() != ToolNames::setTodos;
}
