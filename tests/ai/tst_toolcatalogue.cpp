// The tools and prompts as the model sees them.
//
// tool-schemas.json beside this file holds both tool lists exactly as requests send them
// (keys sorted, as every request serialises them). After a deliberate change, write it anew
// with
//     cd build && VELTO_WRITE_GOLDEN=1 ctest -R tst_toolcatalogue
// and read the difference before committing it.
#include "ai/Agent.h"
#include "ai/AgentPrompts.h"
#include "ai/ToolCatalogue.h"
#include "core/SearchQuery.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

QStringList namesOf(const QJsonArray &list)
{
    QStringList names;
    for (const QJsonValue &definition : list)
        names.append(definition["function"]["name"].toString());
    return names;
}

QJsonValue definition(const QString &name)
{
    for (const QJsonValue &each : agentToolSchemas()) {
        if (each["function"]["name"].toString() == name)
            return each;
    }
    return {};
}

QByteArray goldenText()
{
    return QJsonDocument(QJsonObject{{"chat", agentToolSchemas()}, {"quick", quickToolSchemas()}}).toJson();
}

} // namespace

class TestToolCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void schemasMatchTheGoldenFile();
    void listsAndOrder();
    void schemaShapes();
    void quickFilter_data();
    void quickFilter();
    void searchFormsComeFromTheSearchLayer();
    void promptsSayLinux();
    void stepLabels_data();
    void stepLabels();
};

void TestToolCatalogue::schemasMatchTheGoldenFile()
{
    const QString path = QStringLiteral(VELTO_AI_TEST_DATA "/tool-schemas.json");
    if (qEnvironmentVariableIsSet("VELTO_WRITE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(goldenText());
        QSKIP("tool-schemas.json written");
    }
    QFile in(path);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray golden = in.readAll();
    QCOMPARE(goldenText(), golden);
}

void TestToolCatalogue::listsAndOrder()
{
    const QStringList chat{"list_directory", "search_files", "read_file",    "describe_image",
                           "file_info",      "folder_stats", "list_volumes", "find_by_name",
                           "set_todos",      "show_results", "open_folder",  "propose_plan"};
    QCOMPARE(namesOf(agentToolSchemas()), chat);
    QStringList quick = chat;
    quick.removeAll("set_todos");
    quick.removeAll("propose_plan");
    QCOMPARE(namesOf(quickToolSchemas()), quick);
    // Built once: the same shared data every time.
    QVERIFY(&agentToolSchemas() == &agentToolSchemas());
    QVERIFY(&quickToolSchemas() == &quickToolSchemas());
    // Every tool the catalogue names has a handler, and nothing else has one.
    for (const QString &name : chat)
        QVERIFY2(builtInTool(name), qPrintable(name));
    QVERIFY(!builtInTool("List_Directory"));
}

void TestToolCatalogue::schemaShapes()
{
    const QJsonObject volumes = definition("list_volumes")["function"]["parameters"].toObject();
    QCOMPARE(volumes, (QJsonObject{{"type", "object"}, {"properties", QJsonObject()}, {"required", QJsonArray()}}));

    // Every path and scope argument shares one schema; the plan's own path has its own words.
    int paths = 0;
    for (const QJsonValue &each : agentToolSchemas()) {
        const QJsonObject properties = each["function"]["parameters"]["properties"].toObject();
        for (const char *key : {"path", "scope"}) {
            if (!properties.contains(key))
                continue;
            ++paths;
            QCOMPARE(properties[key].toObject(),
                     (QJsonObject{{"type", "string"}, {"description", "Absolute path (or ~/...)"}}));
        }
    }
    QCOMPARE(paths, 8);
    const QJsonObject operation =
        definition("propose_plan")["function"]["parameters"]["properties"]["operations"]["items"].toObject();
    QCOMPARE(operation["required"].toArray(), (QJsonArray{"op", "path"}));
    QVERIFY(operation["properties"]["path"]["description"].toString().startsWith("Item to act on (absolute)."));
    QCOMPARE(operation["properties"]["op"]["enum"].toArray(),
             (QJsonArray{"create_folder", "move", "copy", "rename", "trash", "add_tags", "set_tags"}));

    const QJsonObject todo = definition("set_todos")["function"]["parameters"]["properties"]["items"]["items"].toObject();
    QCOMPARE(todo["properties"]["status"]["enum"].toArray(), (QJsonArray{"pending", "in_progress", "completed"}));
    QCOMPARE(todo["required"].toArray(), (QJsonArray{"title", "status"}));
    QCOMPARE(definition("read_file")["function"]["description"].toString(),
             QString("Read the text of a document (txt, md, code, PDF, DOCX, RTF, HTML…)."));
}

void TestToolCatalogue::quickFilter_data()
{
    QTest::addColumn<QJsonValue>("definition");
    QTest::addColumn<bool>("quick");
    QTest::newRow("plan") << definition("propose_plan") << false;
    QTest::newRow("to-dos") << definition("set_todos") << false;
    QTest::newRow("listing") << definition("list_directory") << true;
    QTest::newRow("no function") << QJsonValue(QJsonObject{{"type", "function"}}) << true;
    QTest::newRow("name not a string") << QJsonValue(QJsonObject{{"function", QJsonObject{{"name", 12}}}}) << true;
    QTest::newRow("not an object") << QJsonValue("propose_plan") << true;
}

void TestToolCatalogue::quickFilter()
{
    QFETCH(QJsonValue, definition);
    QFETCH(bool, quick);
    QCOMPARE(isQuickTool(definition), quick);
}

void TestToolCatalogue::searchFormsComeFromTheSearchLayer()
{
    const QString description = definition("search_files")["function"]["description"].toString();
    const QString prompt = chatSystemPrompt();
    for (const SearchForm &form : acceptedSearchForms()) {
        QVERIFY2(description.contains(QString::fromUtf8(form.example) + ": " + QString::fromUtf8(form.meaning)),
                 form.example);
        QVERIFY2(prompt.contains(QString::fromUtf8(form.example)), form.example);
    }
}

void TestToolCatalogue::promptsSayLinux()
{
    const QString chat = chatSystemPrompt();
    QCOMPARE(chat.split('\n').size(), 18);
    QCOMPARE(chat.split('\n')[1], QString());
    QCOMPARE(chat.split('\n')[13], QString());
    QVERIFY(chat.startsWith("You are Velto, the AI inside a Linux file manager."));
    QVERIFY(!chat.endsWith('\n'));
    QVERIFY(quickSystemPrompt().startsWith(chat + "\nYou are answering a question typed into the search field."));
    QCOMPARE(systemPrompt(AgentMode::quick), quickSystemPrompt());
    QCOMPARE(systemPrompt(AgentMode::chat), chat);

    const QString everything = quickSystemPrompt() + QJsonDocument(agentToolSchemas()).toJson();
    for (const char *word : {"macOS", "Mac", "Spotlight", "Finder", "/Volumes", "search_spotlight"})
        QVERIFY2(!everything.contains(QLatin1String(word)), word);
}

void TestToolCatalogue::stepLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("symbol");

    const QString home = QDir::homePath();
    QTest::newRow("listing") << "list_directory" << QJsonObject{{"path", "/srv/Photos 2024"}}
                             << "Looking in Photos 2024" << "folder";
    QTest::newRow("listing without a path") << "list_directory" << QJsonObject() << "Looking in " << "folder";
    QTest::newRow("listing with a number") << "list_directory" << QJsonObject{{"path", 3}} << "Looking in " << "folder";
    QTest::newRow("tilde is the home folder") << "read_file" << QJsonObject{{"path", "~/notes.txt"}}
                                              << "Reading notes.txt" << "text-x-generic";
    QTest::newRow("home itself") << "folder_stats" << QJsonObject{{"path", "~"}}
                                 << "Measuring " + home.section('/', -1) << "velto-chart-bar";
    QTest::newRow("search") << "search_files" << QJsonObject{{"query", "invoice"}} << "Searching for “invoice”"
                            << "system-search";
    QTest::newRow("find without a name") << "find_by_name" << QJsonObject() << "Finding “”"
                                         << "folder-saved-search";
    QTest::newRow("image") << "describe_image" << QJsonObject{{"path", "/p/cat.jpg"}} << "Looking at cat.jpg" << "image-x-generic";
    QTest::newRow("facts") << "file_info" << QJsonObject{{"path", "/p/a.pdf"}} << "Checking a.pdf" << "dialog-information";
    QTest::newRow("drives") << "list_volumes" << QJsonObject() << "Checking drives and free space" << "drive-harddisk";
    QTest::newRow("results") << "show_results" << QJsonObject() << "Showing results" << "view-list-bullet";
    QTest::newRow("open") << "open_folder" << QJsonObject{{"path", "/p/Docs"}} << "Opening Docs" << "go-jump";
    QTest::newRow("plan") << "propose_plan" << QJsonObject() << "Preparing a plan for your review" << "velto-checklist";
}

void TestToolCatalogue::stepLabels()
{
    QFETCH(QString, name);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, label);
    QFETCH(QString, symbol);
    const std::optional<StepLabel> step = toolStepLabel(name, arguments);
    QVERIFY(step);
    QCOMPARE(step->text, label);
    QCOMPARE(step->symbol, symbol);
    // Names compare exactly; the to-do list and unknown tools get no step.
    QVERIFY(!toolStepLabel(name.toUpper(), arguments));
    QVERIFY(!toolStepLabel("set_todos", arguments));
}

QTEST_GUILESS_MAIN(TestToolCatalogue)
#include "tst_toolcatalogue.moc"
