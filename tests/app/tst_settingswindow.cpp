// The Settings window's AI and General panes and the Help window, offscreen: the provider
// presets, the API key's handling (trimmed, masked, never shown beyond its last four
// characters, a failed save said), Test Connection against the local chat server, the
// General preferences, and the help's shortcut grid against the bindings table.
#include "ai/AISettings.h"
#include "app/AISettingsPane.h"
#include "app/GeneralSettingsPane.h"
#include "app/HelpWindow.h"
#include "shell/KeyBindings.h"
#include "app/SettingsWindow.h"
#include "browser/FolderViewMemory.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"

#include "ChatServer.h"
#include "ManualChatTimers.h"
#include "support/HostileMarkup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives the settings panes and the help window as a user would, by typing, clicking and emitting
// the pickers' signals, and then compares what the widgets show with what the settings objects
// hold. init() gives each test its own temporary folder with a fresh Settings and AISettings in
// it, so nothing stored by one test reaches the next. The AI pane is made on the first call of
// pane(), which lets a test prepare the AI settings beforehand. Connection tests talk to a
// ChatServer with queued replies and wait for the testFinished signal. Where it matters that a
// value reached the disk, a second AISettings reads the same folder.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void presetTable_data();
    void presetTable();
    void pickerFollowsTheEndpoint();
    void keyIsTrimmedMaskedAndRemoved();
    void keyShowsNoMoreThanItsLastFour();
    void failedKeySaveIsSaidNotShownSaved();
    void keyOverPlainHttpToAnotherMachineIsRefused();
    void testConnection_data();
    void testConnection();
    void testConnectionShowsMarkupAsWritten_data();
    void testConnectionShowsMarkupAsWritten();
    void testConnectionAfterThreeBusyReplies();
    void testNeedsAConfiguredEndpoint();
    void stepperStopsAtItsBounds();
    void windowKeepsItsTab();

    void generalPaneStartsFromTheDefaults();
    void generalPaneWritesAndReadsThePreferences();
    void resetForgetsFolderViews();
    void generalShortcutsComeFromTheTable();

    void helpGridIsTheBindingsTable();
    void helpTopicsNameTheTablesKeys();
    void helpHeaderAndSize();

private:
    AISettingsPane &pane();
    // The file the AI settings are saved to. failedKeySaveIsSaidNotShownSaved blocks this path to
    // make a save fail.
    QString configPath() const { return m_dir->path() + QStringLiteral("/ai/config.json"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AISettings> m_ai;
    std::unique_ptr<AISettingsPane> m_pane;
};

void TestSettingsWindow::init()
{
    // A key in the environment of whoever runs the tests must not leak in, because several tests
    // begin with no key at all.
    qunsetenv("VELTO_API_KEY");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<Settings>(m_dir->path() + QStringLiteral("/Velto.conf"));
    m_ai = std::make_unique<AISettings>(m_dir->path() + QStringLiteral("/ai"), QString());
}

void TestSettingsWindow::cleanup()
{
    // The pane holds a reference to *m_ai, so it goes first, and the folder goes last, after the
    // objects that keep their files in it.
    m_pane.reset();
    m_ai.reset();
    m_settings.reset();
    m_dir.reset();
}

AISettingsPane &TestSettingsWindow::pane()
{
    // Made once per test and then reused, so repeated calls reach the same widgets. Values set on
    // m_ai before the first call are what the pane starts with.
    if (!m_pane) {
        m_pane = std::make_unique<AISettingsPane>(*m_ai);
        m_pane->show();
    }
    return *m_pane;
}

void TestSettingsWindow::presetTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("vision");
    QTest::addColumn<bool>("local");
    // The address comes from AISettings, which ties this preset to the default endpoint: fresh
    // settings show as DeepSeek in the picker.
    QTest::newRow("DeepSeek") << "DeepSeek" << AISettings::defaultBaseURL() << "deepseek-flash" << "" << false;
    QTest::newRow("OpenAI") << "OpenAI" << "https://api.openai.com/v1" << "gpt-5-mini" << "gpt-5-mini" << false;
    QTest::newRow("OpenRouter") << "OpenRouter" << "https://openrouter.ai/api/v1" << "deepseek/deepseek-v4.1-flash" << ""
                                << false;
    QTest::newRow("Ollama") << "Ollama (Local)" << "http://127.0.0.1:11434/v1" << "qwen3:8b" << "" << true;
    QTest::newRow("LM Studio") << "LM Studio (Local)" << "http://127.0.0.1:1234/v1" << "local-model" << "" << true;
}

void TestSettingsWindow::presetTable()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, model);
    QFETCH(QString, vision);
    QFETCH(bool, local);
    const QList<AISettingsPane::Preset> &table = AISettingsPane::presets();
    // The fixed count makes a preset that is added without a row in this test fail.
    QCOMPARE(table.size(), 5);
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto &preset) { return preset.name == name; });
    QVERIFY(row != table.end());
    QCOMPARE(row->base, base);
    QCOMPARE(row->model, model);
    QCOMPARE(row->vision, vision);
    // The lookup has to work in reverse too, from address to name, since the picker follows a
    // typed address that way.
    QCOMPARE(AISettingsPane::presetNameFor(base), name);
    QCOMPARE(isLocalEndpoint(base), local);
    // Plain http is accepted only for a server on this computer; a preset that sends the key
    // elsewhere must use https.
    QVERIFY(local || base.startsWith(QStringLiteral("https://")));

    // Choosing it fills in the endpoint and both models, writes them, and leaves the key alone.
    QVERIFY(m_ai->setApiKey(QStringLiteral("sk-kept-1234")));
    // No preset uses this name, so a preset without a vision model has to clear it: the DeepSeek
    // row turns "something-else" into an empty string.
    m_ai->setVisionModel(QStringLiteral("something-else"));
    QComboBox *picker = pane().providerPicker();
    const int index = picker->findText(name);
    QVERIFY(index >= 0);
    QCOMPARE(picker->itemText(picker->count() - 1), QStringLiteral("Custom"));
    // QComboBox emits activated only for a choice by the user, so the test emits it by hand. That
    // alone doesn't move the current index, so the check of currentText() below shows that the
    // pane moved the picker itself.
    Q_EMIT picker->activated(index);
    QCOMPARE(m_ai->baseURL(), base);
    QCOMPARE(m_ai->model(), model);
    QCOMPARE(m_ai->visionModel(), vision);
    QCOMPARE(m_ai->apiKey(), QStringLiteral("sk-kept-1234"));
    QCOMPARE(picker->currentText(), name);
    QCOMPARE(pane().endpointField()->text(), base);
    // A second object reading the same folder proves that the values were written to disk and
    // aren't just held in memory.
    AISettings reread(m_dir->path() + QStringLiteral("/ai"), QString());
    QCOMPARE(reread.baseURL(), base);
    QCOMPARE(reread.model(), model);
}

void TestSettingsWindow::pickerFollowsTheEndpoint()
{
    AISettingsPane &p = pane();
    QStringList offered;
    for (int i = 0; i < p.providerPicker()->count(); ++i)
        offered.append(p.providerPicker()->itemText(i));
    QCOMPARE(offered, QStringList({"DeepSeek", "OpenAI", "OpenRouter", "Ollama (Local)", "LM Studio (Local)", "Custom"}));
    // Nothing has been stored yet, so the name is derived from the default address.
    QCOMPARE(p.currentPresetName(), QStringLiteral("DeepSeek"));
    QCOMPARE(p.keyField()->placeholderText(), QStringLiteral("Paste your API key"));

    // "Custom" changes nothing but the picker, even though the address is still a preset's.
    p.applyPreset(QStringLiteral("Custom"));
    // The picker can't be worked out from the address alone: "Custom" is a choice that stands
    // although the address still matches DeepSeek.
    QCOMPARE(p.providerPicker()->currentText(), QStringLiteral("Custom"));
    QCOMPARE(m_ai->baseURL(), AISettings::defaultBaseURL());
    p.applyPreset(QStringLiteral("OpenRouter"));
    QCOMPARE(p.providerPicker()->currentText(), QStringLiteral("OpenRouter"));

    // Typing a preset's address shows that preset, and a local one needs no key.
    p.endpointField()->selectAll();
    // The first character replaces the selected text and the rest follow one at a time. The
    // settings take over each edit without a separate save, and the picker reaches the preset once
    // the last character completes its address.
    QTest::keyClicks(p.endpointField(), QStringLiteral("http://127.0.0.1:11434/v1"));
    QCOMPARE(m_ai->baseURL(), QStringLiteral("http://127.0.0.1:11434/v1"));
    QCOMPARE(p.providerPicker()->currentText(), QStringLiteral("Ollama (Local)"));
    QCOMPARE(p.keyField()->placeholderText(), QStringLiteral("Optional for local AI"));

    // A trailing "/" is no preset's address; shown again, the pane stays on "Custom".
    QTest::keyClick(p.endpointField(), Qt::Key_Slash);
    // The match is exact: "/v1/" differs from the preset's "/v1" by one character and so counts as
    // a custom address.
    QCOMPARE(p.providerPicker()->currentText(), QStringLiteral("Custom"));
    p.hide();
    p.show();
    // The address is a preset's again, but it was set through the settings and not typed in the
    // field, and that must not move the picker.
    m_ai->setBaseURL(QStringLiteral("http://127.0.0.1:11434/v1"));
    QCOMPARE(p.providerPicker()->currentText(), QStringLiteral("Custom"));
}

void TestSettingsWindow::keyIsTrimmedMaskedAndRemoved()
{
    AISettingsPane &p = pane();
    QCOMPARE(p.keyField()->echoMode(), QLineEdit::Password);
    // With an empty field there is nothing to save, and with no stored key there is nothing to
    // remove.
    QVERIFY(!p.saveKeyButton()->isEnabled());
    QVERIFY(p.removeKeyButton()->isHidden());

    // Blanks are content for the button, but not a key.
    QTest::keyClicks(p.keyField(), QStringLiteral("   "));
    // The button looks only at whether the field has text. Saving trims first, finds nothing left,
    // stores no key and leaves the blanks in the field.
    QVERIFY(p.saveKeyButton()->isEnabled());
    p.saveKeyButton()->click();
    QCOMPARE(m_ai->apiKey(), QString());
    QCOMPARE(p.keyField()->text(), QStringLiteral("   "));

    // A pasted key often brings blanks or a line break along. Return saves it like the button
    // does, and only the trimmed text is stored, whose last four characters are the 7654 in the
    // prompt.
    p.keyField()->setText(QStringLiteral("  sk-live-abcdef987654\n"));
    QTest::keyClick(p.keyField(), Qt::Key_Return);
    QCOMPARE(m_ai->apiKey(), QStringLiteral("sk-live-abcdef987654"));
    QCOMPARE(p.keyField()->text(), QString());
    QCOMPARE(p.keyField()->placeholderText(), QStringLiteral("•••• saved (7654)"));
    QVERIFY(!p.removeKeyButton()->isHidden());
    QVERIFY(!p.saveKeyButton()->isEnabled());
    // Read back by a new object, so the key is known to be in the file, trimmed there as well.
    QCOMPARE(AISettings(m_dir->path() + QStringLiteral("/ai"), QString()).apiKey(), QStringLiteral("sk-live-abcdef987654"));

    p.removeKeyButton()->click();
    QCOMPARE(m_ai->apiKey(), QString());
    QCOMPARE(p.keyField()->placeholderText(), QStringLiteral("Paste your API key"));
    QVERIFY(p.removeKeyButton()->isHidden());
}

void TestSettingsWindow::keyShowsNoMoreThanItsLastFour()
{
    const QString key = QStringLiteral("sk-secret-material-WXYZ");
    QVERIFY(m_ai->setApiKey(key));
    SettingsWindow window(*m_settings, *m_ai);
    window.show();
    window.showTab(QStringLiteral("ai"));
    // All but the last four characters: for this key "sk-secret-material-", which must not appear
    // in a field, a placeholder or a label.
    const QString hidden = key.left(key.size() - 4);
    // findChildren goes through the whole window, so the General pane is searched as well as the
    // AI pane.
    for (const QLineEdit *edit : window.findChildren<QLineEdit *>()) {
        // The failure message gives the name of the field, not its text.
        QVERIFY2(!edit->text().contains(hidden), qPrintable(edit->objectName()));
        QVERIFY(!edit->placeholderText().contains(hidden));
    }
    for (const QLabel *label : window.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(hidden), qPrintable(label->text()));
    QCOMPARE(window.aiPane()->keyField()->placeholderText(), QStringLiteral("•••• saved (WXYZ)"));
    // A key of fewer than four characters is itself its "last four", and cutting it must not run
    // past its start.
    QCOMPARE(AISettingsPane::keyPrompt(QStringLiteral("abc"), {}), QStringLiteral("•••• saved (abc)"));
}

void TestSettingsWindow::failedKeySaveIsSaidNotShownSaved()
{
    AISettingsPane &p = pane();
    // A folder where the file belongs: the rename over it fails, also for root.
    QVERIFY(QDir().mkpath(configPath()));
    p.keyField()->setText(QStringLiteral("sk-not-on-disk-1111"));
    p.saveKey();
    // isVisibleTo(&p) asks whether the line would show whenever the pane does, so the result
    // doesn't depend on the pane being on screen.
    QVERIFY(p.problemLine()->isVisibleTo(&p));
    QVERIFY(p.problemLine()->text().startsWith(QStringLiteral("The AI settings weren't saved.")));
    // The typed key stays for another try, so no "saved" prompt shows.
    QCOMPARE(p.keyField()->text(), QStringLiteral("sk-not-on-disk-1111"));
    // The problem line may explain the failure but must not quote the key that was typed.
    QVERIFY(!p.problemLine()->text().contains(QStringLiteral("sk-not-on-disk")));

    // Once the path is free, the same typed key is saved without being entered again, and the old
    // problem disappears with the success.
    QVERIFY(QDir(configPath()).removeRecursively());
    p.saveKey();
    QVERIFY(!p.problemLine()->isVisibleTo(&p));
    QCOMPARE(p.keyField()->text(), QString());
    QCOMPARE(p.keyField()->placeholderText(), QStringLiteral("•••• saved (1111)"));
}

void TestSettingsWindow::keyOverPlainHttpToAnotherMachineIsRefused()
{
    AISettingsPane &p = pane();
    p.applyPreset(QStringLiteral("Custom"));
    p.endpointField()->selectAll();
    // The address lies in a range reserved for documentation. It counts as another machine, which
    // together with plain http is what the refusal depends on.
    QTest::keyClicks(p.endpointField(), QStringLiteral("http://192.0.2.7:8080/v1"));
    QVERIFY(!p.problemLine()->isVisibleTo(&p)); // no key yet: nothing to refuse
    p.keyField()->setText(QStringLiteral("sk-plain-2222"));
    // The key is what completes the refusal: the same address showed no problem a moment ago, when
    // there was nothing to send.
    p.saveKey();
    QVERIFY(p.problemLine()->isVisibleTo(&p));
    QVERIFY2(p.problemLine()->text().startsWith(QStringLiteral("Velto didn't send your API key to 192.0.2.7")),
             qPrintable(p.problemLine()->text()));

    // The spy has to exist before the click, because a refused test may finish without waiting for
    // a network.
    QSignalSpy finished(&p, &AISettingsPane::testFinished);
    p.testButton()->click();
    QTRY_COMPARE(finished.size(), 1);
    // The test result repeats the problem line word for word after the cross, so both places give
    // the same reason.
    QCOMPARE(p.testResult(), QStringLiteral("✗ ") + p.problemLine()->text());

    // The same key to a server on this computer is fine.
    p.endpointField()->selectAll();
    // Changing the address alone clears the problem; the key doesn't have to be saved again.
    QTest::keyClicks(p.endpointField(), QStringLiteral("http://127.0.0.1:9/v1"));
    QVERIFY(!p.problemLine()->isVisibleTo(&p));
}

void TestSettingsWindow::testConnection_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ok between blanks") << " ok \n" << "ok";
    // Five times ten digits make 50 characters, of which the first 40 are shown.
    QTest::newRow("long reply cut to 40") << QString(QStringLiteral("0123456789").repeated(5)) << "0123456789012345678901234567890123456789";
    // A null string marks the row whose reply carries a JSON null as its content. The test tells
    // it apart with isNull(), which is false for the other rows.
    QTest::newRow("no text") << QString() << "";
}

void TestSettingsWindow::testConnection()
{
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    ChatServer server;
    QVERIFY(server.isListening());
    server.enqueue(reply.isNull() ? ChatServer::Reply::message(QJsonObject{{"role", "assistant"}, {"content", QJsonValue()}})
                                  : ChatServer::Reply::text(reply).after(200));
    // The address is set before pane() builds the widgets, so the pane starts on the local server,
    // and the test button is enabled although no key is stored.
    m_ai->setBaseURL(server.baseURL());
    m_ai->setModel(QStringLiteral("local-model"));
    AISettingsPane &p = pane();
    QVERIFY(p.testButton()->isEnabled());
    QSignalSpy finished(&p, &AISettingsPane::testFinished);
    p.testButton()->click();
    // Checked straight after the click, before the event loop runs again, so the reply can't have
    // been handled yet: the button must change within the click itself.
    QCOMPARE(p.testButton()->text(), QStringLiteral("Testing…"));
    QVERIFY(!p.testButton()->isEnabled());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(p.testResult(), QStringLiteral("✓ Connected to local-model: ") + shown);
    QCOMPARE(p.testButton()->text(), QStringLiteral("Test Connection"));
    QVERIFY(p.testButton()->isEnabled());

    const ChatServer::Request &request = server.lastRequest();
    QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
    const QJsonArray messages = request.messages();
    // The request holds one instruction and one short message. The low token limit and the absence
    // of tools below keep the test small.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject().value("content").toString(), QStringLiteral("Reply with exactly: ok"));
    QCOMPARE(messages.at(1).toObject().value("content").toString(), QStringLiteral("ping"));
    QCOMPARE(request.json().value("max_tokens").toInt(), 20);
    QVERIFY(!request.json().contains("tools"));
    QVERIFY(!request.hasHeader("authorization")); // no key stored: none sent
}

void TestSettingsWindow::testConnectionShowsMarkupAsWritten_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("refused");
    // The rows run after this function has returned, so the folder is static: the picture that the
    // markup refers to must still exist then.
    static QTemporaryDir pictures;
    const QString picture = hostilePicture(pictures.path());
    // Each sample gives two rows, because a server's words reach the result line both through a
    // normal answer and through an error message.
    for (const HostileMarkup &markup : hostileMarkup(picture)) {
        QTest::addRow("answer: %s", markup.name) << markup.text << false;
        QTest::addRow("refusal: %s", markup.name) << markup.text << true;
    }
}

// The server writes the result line: markup in its answer or its refusal reads as written.
void TestSettingsWindow::testConnectionShowsMarkupAsWritten()
{
    QFETCH(QString, markup);
    QFETCH(bool, refused);
    ChatServer server;
    QVERIFY(server.isListening());
    server.enqueue(refused ? ChatServer::Reply::error(400, markup) : ChatServer::Reply::text(markup));
    m_ai->setBaseURL(server.baseURL());
    m_ai->setModel(QStringLiteral("local-model"));
    AISettingsPane &p = pane();
    QSignalSpy finished(&p, &AISettingsPane::testFinished);
    p.testButton()->click();
    QTRY_COMPARE(finished.size(), 1);
    // The label is found by its text, among those that would be visible, so the check applies to
    // the widget the user reads. It stays null if no label shows the result.
    QLabel *line = nullptr;
    for (QLabel *label : p.findChildren<QLabel *>())
        if (label->isVisibleTo(&p) && label->text() == p.testResult())
            line = label;
    // The answer is cut to 40 characters; the refusal is quoted whole.
    verifyShownAsWritten(line, refused ? markup : markup.left(40));
}

void TestSettingsWindow::testConnectionAfterThreeBusyReplies()
{
    ChatServer server;
    // Three failures are queued for one first attempt and two retries, which the request count
    // confirms at the end.
    for (int i = 0; i < 3; ++i)
        server.enqueue(ChatServer::Reply::error(503, QStringLiteral("overloaded")));
    m_ai->setBaseURL(server.baseURL());
    m_ai->setModel(QStringLiteral("local-model"));
    AISettingsPane &p = pane();
    // With these timers the test decides when a wait is over and doesn't have to sit through 1.5
    // and 3 seconds. They are handed to the pane before the click that starts the request.
    auto timers = std::make_shared<ManualChatTimers>();
    p.setChatTimers(timers);
    QSignalSpy finished(&p, &AISettingsPane::testFinished);
    p.testButton()->click();

    // Between the attempts the window goes on: the test waits on a timer, not on the thread.
    QTRY_COMPARE(timers->running(ChatTimers::Purpose::RetryWait), 1);
    QVERIFY(p.isTesting());
    QCOMPARE(p.testButton()->text(), QStringLiteral("Testing…"));
    p.testButton()->click(); // disabled: no second test
    p.endpointField()->setFocus();
    QTest::keyClick(p.modelField(), Qt::Key_End);
    // Ending the first wait sends the second request. Its 503 starts another wait, which is why
    // the count of running timers comes back to 1.
    QVERIFY(timers->fire(ChatTimers::Purpose::RetryWait));
    QTRY_COMPARE(timers->running(ChatTimers::Purpose::RetryWait), 1);
    QVERIFY(timers->fire(ChatTimers::Purpose::RetryWait));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(server.requestCount(), 3);
    // The second wait is twice the first, and there is none after the third failure: the test ends
    // there.
    QCOMPARE(timers->retryWaits(), QList<int>({1500, 3000}));
    // The server's own word "overloaded" isn't shown for a busy service; the user gets a general
    // sentence with advice.
    QCOMPARE(p.testResult(), QStringLiteral("✗ The AI service is having trouble right now. Try again in a minute."));
    QVERIFY(p.testButton()->isEnabled());
}

void TestSettingsWindow::testNeedsAConfiguredEndpoint()
{
    AISettingsPane &p = pane();
    // The default endpoint is a remote one, and without a key that doesn't count as configured.
    QVERIFY(!m_ai->isConfigured());
    QVERIFY(!p.testButton()->isEnabled());
    // Called directly, past the disabled button: the method has to check for itself and return
    // without starting anything.
    p.testConnection();
    QVERIFY(!p.isTesting());
    p.keyField()->setText(QStringLiteral("sk-x"));
    p.saveKey();
    // Saving the key is enough to enable the button; the pane doesn't have to be shown again.
    QVERIFY(p.testButton()->isEnabled());
}

void TestSettingsWindow::stepperStopsAtItsBounds()
{
    QSpinBox *stepper = pane().maxCharsStepper();
    QCOMPARE(stepper->value(), 12000);
    // 2000 is the lower bound, so a step down from it changes neither the stepper nor the stored
    // value.
    stepper->setValue(2000);
    stepper->stepDown();
    QCOMPARE(stepper->value(), 2000);
    QCOMPARE(m_ai->maxCharsPerFile(), 2000);
    // Two steps up from 58000 must end on exactly 60000, in the stepper and in the settings alike.
    stepper->setValue(58000);
    stepper->stepUp();
    stepper->stepUp();
    QCOMPARE(stepper->value(), 60000);
    QCOMPARE(m_ai->maxCharsPerFile(), 60000);

    // One click turns the switch off, so reading contents is allowed until the user says
    // otherwise.
    pane().readContentsSwitch()->click();
    QVERIFY(!m_ai->allowReadingContents());
}

void TestSettingsWindow::windowKeepsItsTab()
{
    {
        // The inner scope destroys this window before the next one is made, so the next can learn
        // the tab only from the settings.
        SettingsWindow window(*m_settings, *m_ai);
        QCOMPARE(window.currentTab(), QStringLiteral("general"));
        QCOMPARE(window.size(), SettingsWindow::contentSize);
        window.showTab(QStringLiteral("ai"));
        QCOMPARE(m_settings->stringValue(QStringLiteral("settingsTab")), QStringLiteral("ai"));
    }
    SettingsWindow again(*m_settings, *m_ai);
    QCOMPARE(again.currentTab(), QStringLiteral("ai"));
    // The stored name is free text, so an unknown one has to fall back to the General tab instead
    // of leaving the window without a page.
    m_settings->setString(QStringLiteral("settingsTab"), QStringLiteral("nonsense"));
    SettingsWindow unknown(*m_settings, *m_ai);
    QCOMPARE(unknown.currentTab(), QStringLiteral("general"));
}

void TestSettingsWindow::generalPaneStartsFromTheDefaults()
{
    GeneralSettingsPane general(*m_settings, QCoreApplication::applicationFilePath());
    QVERIFY(!general.showHiddenSwitch()->isChecked());
    QVERIFY(general.foldersFirstSwitch()->isChecked());
    QVERIFY(general.playAudioSwitch()->isChecked());
    QCOMPARE(general.defaultViewPicker()->currentText(), QStringLiteral("as List"));
    QCOMPARE(general.defaultViewPicker()->count(), 4);
    // What is installed differs from machine to machine and may be nothing, so the picker is
    // compared with the same lookup and not with fixed names.
    const QList<TerminalApp> installed = installedTerminalApps();
    QCOMPARE(general.terminalPicker()->count(), installed.size());
    for (int i = 0; i < installed.size(); ++i)
        QCOMPARE(general.terminalPicker()->itemData(i).toString(), installed.at(i).program);
    // Without a choice the first terminal installed is the one folders open in.
    if (!installed.isEmpty())
        QCOMPARE(general.terminalPicker()->currentIndex(), 0);
    QVERIFY(!m_settings->contains(QStringLiteral("terminalApp"))); // showing writes nothing
    QVERIFY(!m_settings->contains(QStringLiteral("showHidden")));
}

void TestSettingsWindow::generalPaneWritesAndReadsThePreferences()
{
    GeneralSettingsPane general(*m_settings, QCoreApplication::applicationFilePath());
    general.show();
    // One click on each switch reverses its default: hidden files go on, folders first and audio
    // go off.
    general.showHiddenSwitch()->click();
    general.foldersFirstSwitch()->click();
    general.playAudioSwitch()->click();
    // Each fallback passed to boolValue is the opposite of the expected value, so a preference
    // that was never written fails here.
    QCOMPARE(m_settings->boolValue(QStringLiteral("showHidden"), false), true);
    QCOMPARE(m_settings->boolValue(QStringLiteral("foldersFirst"), true), false);
    QCOMPARE(m_settings->boolValue(QStringLiteral("playAudioInVelto"), true), false);
    // Index 2 is the third of the four views and is stored under the name "columns", not as a
    // number. The signal is emitted by hand because setting the index from code doesn't send
    // activated.
    Q_EMIT general.defaultViewPicker()->activated(2);
    QCOMPARE(m_settings->stringValue(QStringLiteral("viewMode")), QStringLiteral("columns"));

    // A browser that switches to icons writes the same key; the pane shows it when shown again.
    m_settings->setString(QStringLiteral("viewMode"), QStringLiteral("grid"));
    // Stands for a terminal that was chosen once and is no longer installed.
    m_settings->setString(QStringLiteral("terminalApp"), QStringLiteral("no-such-terminal"));
    // Hiding and showing makes the pane read the settings again; it is the step that brings in
    // values changed elsewhere.
    general.hide();
    general.show();
    QCOMPARE(general.defaultViewPicker()->currentText(), QStringLiteral("as Icons"));
    QCOMPARE(general.terminalPicker()->currentIndex(), -1); // a removed terminal matches no row
    // A machine without any terminal has an empty picker, and then there is no row to choose.
    if (general.terminalPicker()->count() > 0) {
        Q_EMIT general.terminalPicker()->activated(0);
        QCOMPARE(m_settings->stringValue(QStringLiteral("terminalApp")), installedTerminalApps().first().program);
    }
}

void TestSettingsWindow::resetForgetsFolderViews()
{
    // One remembered folder view is stored first and read back, so the reset has something to
    // forget.
    storeViewMode(ViewMode::grid, m_dir->path(), *m_settings);
    QVERIFY(storedViewMode(m_dir->path(), *m_settings).has_value());
    GeneralSettingsPane general(*m_settings, QCoreApplication::applicationFilePath());
    general.show();
    QVERIFY(general.resetNote()->isHidden());
    general.resetViewsButton()->click();
    QVERIFY(!general.resetNote()->isHidden());
    QCOMPARE(general.resetNote()->text(), QStringLiteral("Cleared"));
    // The reset removes the whole entry and doesn't leave an empty one behind.
    QVERIFY(!m_settings->contains(QStringLiteral("folderViews")));
    QVERIFY(!storedViewMode(m_dir->path(), *m_settings).has_value());
    // A second reset finds nothing stored and still leaves the confirmation showing.
    general.resetViewsButton()->click();
    QVERIFY(!general.resetNote()->isHidden());
}

void TestSettingsWindow::generalShortcutsComeFromTheTable()
{
    GeneralSettingsPane general(*m_settings, QCoreApplication::applicationFilePath());
    QGridLayout *grid = general.shortcutGrid();
    const QList<GeneralSettingsPane::Shortcut> &list = GeneralSettingsPane::shortcuts();
    QCOMPARE(list.size(), 16);
    QCOMPARE(grid->rowCount(), 16);
    // Reads the label in one cell. itemAtPosition returns null for an empty cell, so the row count
    // is checked before this is used.
    const auto text = [grid](int row, int column) {
        return qobject_cast<QLabel *>(grid->itemAtPosition(row, column)->widget())->text();
    };
    QCOMPARE(text(0, 0), KeyBindings::shortcutText(KeyCommand::commandPalette));
    QCOMPARE(text(0, 1), QStringLiteral("Command palette: commands, folders, files, AI"));
    QCOMPARE(text(3, 0), KeyBindings::shortcutText(KeyCommand::rename));
    // A row can cover two commands: their key texts are joined with " / ", each taken from the
    // bindings table.
    QCOMPARE(text(8, 0), KeyBindings::shortcutText(KeyCommand::newTab) + QStringLiteral(" / ")
                             + KeyBindings::shortcutText(KeyCommand::newWindow));
    // A mouse gesture has no entry in the table, so that part is plain text added after the key.
    QCOMPARE(text(4, 0), KeyBindings::shortcutText(KeyCommand::openSelection) + QStringLiteral(" / double-click"));
    for (int row = 0; row < grid->rowCount(); ++row)
        QVERIFY2(!text(row, 0).contains(QChar(0x2318)), qPrintable(text(row, 0))); // no ⌘ on this desktop
}

void TestSettingsWindow::helpGridIsTheBindingsTable()
{
    HelpWindow help;
    QGridLayout *grid = help.shortcutGrid();
    const QList<KeyBinding> &bindings = KeyBindings::all();
    QCOMPARE(grid->rowCount(), int(bindings.size()));
    // Two items per row, keys and title, and nothing else: a heading or spacer placed in the grid
    // would fail here.
    QCOMPARE(grid->count(), int(bindings.size() * 2));
    for (int i = 0; i < bindings.size(); ++i) {
        const auto *keys = qobject_cast<QLabel *>(grid->itemAtPosition(i, 0)->widget());
        const auto *action = qobject_cast<QLabel *>(grid->itemAtPosition(i, 1)->widget());
        QVERIFY(keys && action);
        // Row i must show binding i, so the order of the grid is the order of the table.
        QCOMPARE(keys->text(), KeyBindings::keysText(bindings.at(i).keys));
        // Qt has a key of its own, Backtab, for Tab pressed with Shift. The help has to write it
        // as Shift+Tab, the keys people actually press.
        QVERIFY2(!keys->text().contains(QStringLiteral("Backtab")), qPrintable(keys->text()));
        if (bindings.at(i).command == KeyCommand::previousTab)
            QCOMPARE(keys->text(), QStringLiteral("Ctrl+Shift+Tab / Ctrl+PgUp"));
        QCOMPARE(action->text(), bindings.at(i).title);
    }
    // Every binding of the menus and keys is there, the Help key itself included.
    QCOMPARE(qobject_cast<QLabel *>(grid->itemAtPosition(grid->rowCount() - 1, 1)->widget())->text(),
             KeyBindings::of(KeyCommand::help).title);
}

void TestSettingsWindow::helpTopicsNameTheTablesKeys()
{
    // The topics can be read without making a window. The checks below go by position, so moving a
    // topic means changing its index here.
    const QList<HelpWindow::Topic> topics = HelpWindow::topics();
    QCOMPARE(topics.size(), 6);
    QCOMPARE(topics.at(0).title, QStringLiteral("Browsing"));
    QVERIFY(topics.at(0).body.contains(KeyBindings::shortcutText(KeyCommand::typePath)));
    QVERIFY(topics.at(0).body.contains(KeyBindings::shortcutText(KeyCommand::goToFolder)));
    QVERIFY(topics.at(1).body.contains(KeyBindings::shortcutText(KeyCommand::askVelto)));
    QVERIFY(topics.at(3).body.contains(KeyBindings::shortcutText(KeyCommand::connectToServer)));
    for (const HelpWindow::Topic &topic : topics) {
        // Key symbols and program names from another desktop have no place in this help, neither
        // in a title nor in the text.
        for (const QString &foreign : {QStringLiteral("⌘"), QStringLiteral("⌥"), QStringLiteral("⇧"), QStringLiteral("Finder"),
                                       QStringLiteral("Spotlight"), QStringLiteral("Mac")})
            QVERIFY2(!topic.body.contains(foreign) && !topic.title.contains(foreign), qPrintable(topic.body));
    }
}

void TestSettingsWindow::helpHeaderAndSize()
{
    // The version belongs to the application, not to the window, so it is set before each window
    // is made; the scope below ends the first window before the version changes.
    QCoreApplication::setApplicationVersion(QString());
    {
        HelpWindow bare;
        // Without a version the line isn't made at all, so callers of versionLine() have to expect
        // null.
        QVERIFY(!bare.versionLine()); // no version: the title alone
    }
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    HelpWindow help;
    QCOMPARE(help.versionLine()->text(), QStringLiteral("Version 1.2.3"));
    QCOMPARE(help.minimumSize(), QSize(520, 480));
    // Smaller than the minimum in both directions: the window has to come out at 520 by 480 or
    // more, whatever size was asked for.
    help.resize(300, 300);
    help.show();
    QVERIFY(help.width() >= 520 && help.height() >= 480);
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
