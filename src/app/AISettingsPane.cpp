/*
 * Builds the settings page for the AI provider, its key, the models, the privacy limits and a
 * connection test, and keeps it in step with AISettings. Edits go straight into the settings
 * object, except the key, which waits for Save Key or Return. Changes come back through the
 * settings' signals to refresh(), which redraws the controls from the stored values and must not
 * write any of them back. The build methods have to run before the first refresh(), because it
 * touches the controls they create.
 */
#include "app/AISettingsPane.h"

#include "ai/AISettings.h"
#include "ai/ChatCall.h"
#include "ai/LLMClient.h"
#include "app/SettingsSections.h"
#include "platform/Paths.h"
#include "widgets/PlainLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Shown in the provider list and also compared by name, in applyPreset() and showEvent(), to
// recognise an endpoint that belongs to no preset.
const QString customName = QStringLiteral("Custom");

// The file as people find it: the home folder written as "~".
QString shownPath(const QString &path)
{
    const QString home = Paths::homeFolder();
    // The slash keeps a sibling folder from matching: with the home folder /home/ann, /home/anna/x
    // stays as it is and /home/ann/x becomes ~/x.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Why the client would not send the key to this endpoint (plain http to another machine, a
// key with a line break in it); empty when it would. The client's own rule and sentence.
QString keyRefusal(const AISettings &settings)
{
    const LLMClient client = LLMClient::fromSettings(settings, false);
    // The request is built only to see whether the client objects, and is then dropped unsent.
    // Errors of other kinds are passed over, so the problem line speaks of refusals alone.
    const auto built = client.buildRequest({}, {}, 1, 0);
    const auto *error = std::get_if<LLMClient::LLMError>(&built);
    if (error && error->kind() == LLMClient::LLMError::Kind::Refused)
        return error->errorDescription();
    return {};
}

} // namespace

const QList<AISettingsPane::Preset> &AISettingsPane::presets()
{
    // Built once and kept, so the returned reference stays valid. The order here is the order of
    // the provider list.
    static const QList<Preset> table = {
        {QStringLiteral("DeepSeek"), AISettings::defaultBaseURL(), AISettings::defaultModel(), QString()},
        {QStringLiteral("OpenAI"), QStringLiteral("https://api.openai.com/v1"), QStringLiteral("gpt-5-mini"),
         QStringLiteral("gpt-5-mini")},
        {QStringLiteral("OpenRouter"), QStringLiteral("https://openrouter.ai/api/v1"),
         QStringLiteral("deepseek/deepseek-v4.1-flash"), QString()},
        {QStringLiteral("Ollama (Local)"), QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("qwen3:8b"),
         QString()},
        {QStringLiteral("LM Studio (Local)"), QStringLiteral("http://127.0.0.1:1234/v1"), QStringLiteral("local-model"),
         QString()},
    };
    return table;
}

QString AISettingsPane::presetNameFor(const QString &baseURL)
{
    for (const Preset &preset : presets()) {
        if (preset.base == baseURL)
            return preset.name;
    }
    return customName;
}

QString AISettingsPane::keyPrompt(const QString &storedKey, const QString &baseURL)
{
    // A saved key comes first, so its last four characters are shown for a local endpoint too.
    if (!storedKey.isEmpty())
        return QStringLiteral("•••• saved (") + storedKey.right(4) + QLatin1Char(')');
    if (isLocalEndpoint(baseURL))
        return QStringLiteral("Optional for local AI");
    return QStringLiteral("Paste your API key");
}

AISettingsPane::AISettingsPane(AISettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    QVBoxLayout *column = SettingsSections::scrollingPage(*this);
    buildProviderSection(*column);
    buildModelsSection(*column);
    buildPrivacySection(*column);
    buildTestSection(*column);
    // Last, so that it moves none of the controls above.
    QLabel *hint = SettingsSections::caption(localServerHint());
    hint->setContentsMargins(4, 8, 4, 0);
    column->addWidget(hint);
    column->addStretch(1);

    // The list has a single element type, so only signals with the same parameters can join it.
    for (auto changed : {&AISettings::baseURLChanged, &AISettings::modelChanged, &AISettings::visionModelChanged,
                         &AISettings::apiKeyChanged, &AISettings::maxCharsPerFileChanged,
                         &AISettings::allowReadingContentsChanged})
        connect(&m_settings, changed, this, &AISettingsPane::refresh);
    connect(&m_settings, &AISettings::saveFailed, this, &AISettingsPane::refresh);
    refresh();
}

// Defined here, where ChatCall is a complete type, so that m_call can delete a test still under
// way.
AISettingsPane::~AISettingsPane() = default;

void AISettingsPane::buildProviderSection(QVBoxLayout &column)
{
    QFormLayout *form = SettingsSections::section(column, QStringLiteral("Your AI provider"));
    m_provider = new QComboBox;
    for (const Preset &preset : presets())
        m_provider->addItem(preset.name);
    m_provider->addItem(customName);
    // activated comes only from the person's choice. refresh() sets the index in code, which does
    // not emit it and so cannot apply a preset again.
    connect(m_provider, &QComboBox::activated, this, [this](int index) { applyPreset(m_provider->itemText(index)); });
    form->addRow(QStringLiteral("Provider"), m_provider);

    m_key = new QLineEdit;
    m_key->setEchoMode(QLineEdit::Password); // also refuses copy and drag of the text
    m_key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Typing here stores nothing; refresh() runs so that Save Key is enabled as soon as the field
    // has text.
    connect(m_key, &QLineEdit::textChanged, this, &AISettingsPane::refresh);
    connect(m_key, &QLineEdit::returnPressed, this, &AISettingsPane::saveKey);
    form->addRow(QStringLiteral("API key"), m_key);

    m_saveKey = new QPushButton(QStringLiteral("Save Key"));
    m_removeKey = new QPushButton(QStringLiteral("Remove"));
    connect(m_saveKey, &QPushButton::clicked, this, &AISettingsPane::saveKey);
    connect(m_removeKey, &QPushButton::clicked, this, &AISettingsPane::removeKey);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveKey);
    buttons->addWidget(m_removeKey);
    buttons->addStretch(1);
    form->addRow(QString(), buttons);

    // Starts empty and hidden; showProblem() fills it.
    m_problem = SettingsSections::caption(QString());
    m_problem->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_problem->setVisible(false);
    form->addRow(m_problem);
    form->addRow(SettingsSections::caption(
        QStringLiteral("Any OpenAI-compatible service works. The key is stored only on this computer in %1 "
                       "(readable by you only).")
            .arg(shownPath(m_settings.configPath()))));
}

QString AISettingsPane::localServerHint()
{
    return QStringLiteral("No paid key? Run a local server and pick it above; it needs no key. Ollama "
                          "(http://127.0.0.1:11434/v1) and LM Studio (http://127.0.0.1:1234/v1) are in the list; "
                          "a llama.cpp server started with --jinja is http://127.0.0.1:8080/v1 under Custom. "
                          "The model must support tool calls (qwen3:8b does): the assistant sees files only "
                          "through its tools.");
}

void AISettingsPane::buildModelsSection(QVBoxLayout &column)
{
    QFormLayout *form = SettingsSections::section(column, QStringLiteral("Models"));
    // Makes one labelled field whose edits go to the given setter. The settings are captured by
    // pointer, so they must outlive the pane.
    const auto field = [form](const QString &title, bool (AISettings::*assign)(const QString &), AISettings *settings) {
        auto *edit = new QLineEdit;
        // Every edit is stored at once; setText from refresh() does not come back here.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [settings, assign](const QString &text) { (settings->*assign)(text); });
        form->addRow(new PlainLabel(title), edit);
        return edit;
    };
    m_endpoint = field(QStringLiteral("Endpoint"), &AISettings::setBaseURL, &m_settings);
    m_model = field(QStringLiteral("Model"), &AISettings::setModel, &m_settings);
    m_vision = field(QStringLiteral("Vision model (optional)"), &AISettings::setVisionModel, &m_settings);
    // Connected after the storing slot in field(), and Qt calls slots in that order. Run first,
    // refresh() would find the stored value still old and put it back over what was just typed.
    for (QLineEdit *edit : {m_endpoint, m_model, m_vision})
        connect(edit, &QLineEdit::textEdited, this, &AISettingsPane::refresh);
}

void AISettingsPane::buildPrivacySection(QVBoxLayout &column)
{
    QFormLayout *form = SettingsSections::section(column, QStringLiteral("Privacy"));
    m_readContents = new QCheckBox(QStringLiteral("Let AI read file contents (text, PDFs, images)"));
    connect(m_readContents, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setAllowReadingContents(on);
        refresh();
    });
    form->addRow(m_readContents);

    m_maxChars = new QSpinBox;
    // Set before valueChanged is connected: the new range lifts the spin box from 0 to 2000, and a
    // connected slot would store that number and call refresh() before the test controls exist.
    m_maxChars->setRange(2000, 60000);
    m_maxChars->setSingleStep(2000);
    m_maxChars->setKeyboardTracking(false); // a typed number is stored once, not per digit
    connect(m_maxChars, &QSpinBox::valueChanged, this, [this](int value) {
        m_settings.setMaxCharsPerFile(value);
        refresh();
    });
    form->addRow(QStringLiteral("Max characters sent per file:"), m_maxChars);
    form->addRow(SettingsSections::caption(QStringLiteral(
        "Keys, SSH, password databases, .env files, browser and mail data are never read, whatever this is set to.")));
}

void AISettingsPane::buildTestSection(QVBoxLayout &column)
{
    m_test = new QPushButton(QStringLiteral("Test Connection"));
    connect(m_test, &QPushButton::clicked, this, &AISettingsPane::testConnection);
    m_result = SettingsSections::caption(QString());
    m_result->setVisible(false);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long error message must not stretch the page.
    m_result->setMaximumHeight(m_result->fontMetrics().lineSpacing() * 3); // at most three lines
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(m_test, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_result, 1, Qt::AlignVCenter);
    column.addLayout(row);
}

QString AISettingsPane::currentPresetName() const
{
    // The flag wins over the address, so choosing Custom holds even while the endpoint is still a
    // preset's.
    return m_customProvider ? customName : presetNameFor(m_settings.baseURL());
}

void AISettingsPane::applyPreset(const QString &name)
{
    // Custom brings no values of its own: the endpoint and models stay as a starting point for
    // editing.
    if (name == customName) {
        m_customProvider = true;
        refresh();
        return;
    }
    for (const Preset &preset : presets()) {
        if (preset.name != name)
            continue;
        // Cleared before the setters, since their change signals lead to refresh(), which would go
        // on showing Custom while the flag is set.
        m_customProvider = false;
        m_settings.setBaseURL(preset.base);
        m_settings.setModel(preset.model);
        // Most presets have an empty vision model, so choosing one of them also clears a name
        // entered earlier.
        m_settings.setVisionModel(preset.vision);
        refresh();
        return;
    }
}

void AISettingsPane::saveKey()
{
    // Spaces and line breaks picked up in pasting are cut off. A field of blanks alone enables the
    // button but saves nothing.
    const QString trimmed = m_key->text().trimmed();
    if (trimmed.isEmpty())
        return;
    if (!m_settings.setApiKey(trimmed)) {
        // Not on disk: the typed key stays for another try, and the problem line says why.
        refresh();
        return;
    }
    // The typed key leaves the field once saved, and the old test result goes with it because it
    // was obtained before this key.
    m_key->clear();
    setTestResult({});
    refresh();
}

void AISettingsPane::removeKey()
{
    // An empty key stands for none: refresh() hides Remove and brings back the prompt for a new
    // key when it reads one.
    m_settings.setApiKey(QString());
    refresh();
}

void AISettingsPane::testConnection()
{
    // One test at a time: m_call stays set from here until finishTest().
    if (m_call || !m_settings.isConfigured())
        return;
    setTestResult({});
    LLMClient client = LLMClient::fromSettings(m_settings, false);
    client.timers = m_timers;
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), QStringLiteral("Reply with exactly: ok")}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("ping")}},
    };
    m_call = client.chat(messages, {}, 20, 0.2);
    // Connected after chat() has returned, so a finished signal sent from inside chat() would be
    // missed and m_call would stay set.
    connect(m_call.get(), &ChatCall::finished, this, [this](const LLMClient::Result &result) {
        if (const auto *reply = std::get_if<LLMClient::Reply>(&result)) {
            // A reply without text still counts as connected; the line then ends after the colon.
            const QString text = reply->text.value_or(QString()).trimmed();
            setTestResult(QStringLiteral("✓ Connected to ") + m_settings.model() + QStringLiteral(": ") + text.left(40));
        } else {
            setTestResult(QStringLiteral("✗ ") + std::get<LLMClient::LLMError>(result).errorDescription());
        }
        finishTest();
    });
    refresh();
}

void AISettingsPane::finishTest()
{
    // Called from the call's own signal: it goes once that returns.
    m_call.release()->deleteLater();
    // m_call is already empty here, so a listener to testFinished may start the next test at once
    // and finds the result line in place.
    refresh();
    Q_EMIT testFinished(testResult());
}

QString AISettingsPane::testResult() const
{
    return m_result->text();
}

void AISettingsPane::setTestResult(const QString &line)
{
    m_result->setText(line);
    m_result->setVisible(!line.isEmpty());
    // The first character decides the colour: a tick gives green and anything else red. An empty
    // line is hidden, so its colour does not show.
    m_result->setStyleSheet(line.startsWith(QStringLiteral("✓")) ? QStringLiteral("color: #1e8e3e;")
                                                                  : QStringLiteral("color: #c62828;"));
}

void AISettingsPane::showEvent(QShowEvent *event)
{
    if (presetNameFor(m_settings.baseURL()) == customName)
        m_customProvider = true;
    refresh();
    QWidget::showEvent(event);
}

void AISettingsPane::refresh()
{
    m_provider->setCurrentIndex(m_provider->findText(currentPresetName()));

    m_key->setPlaceholderText(keyPrompt(m_settings.apiKey(), m_settings.baseURL()));
    m_saveKey->setEnabled(!m_key->text().isEmpty());
    m_removeKey->setVisible(!m_settings.apiKey().isEmpty());

    for (auto [edit, value] : {std::pair{m_endpoint, m_settings.baseURL()}, std::pair{m_model, m_settings.model()},
                               std::pair{m_vision, m_settings.visionModel()}}) {
        // Writing equal text would still move the cursor to the end, which would disturb someone
        // typing in the middle of the field.
        if (edit->text() != value)
            edit->setText(value);
    }

    {
        // Without the blocker, setChecked() would emit toggled, whose slot stores the value and
        // calls refresh() again.
        const QSignalBlocker quiet(m_readContents);
        m_readContents->setChecked(m_settings.allowReadingContents());
    }
    {
        // A stored value outside the range shows clamped and is left as it is in the file.
        const QSignalBlocker quiet(m_maxChars);
        // The clamp makes the value fit an int, and the spin box then applies its own minimum: a
        // stored 500 shows as 2000, and 100000 shows as 60000.
        m_maxChars->setValue(int(std::clamp<qint64>(m_settings.maxCharsPerFile(), 0, 60000)));
    }

    m_test->setText(isTesting() ? QStringLiteral("Testing…") : QStringLiteral("Test Connection"));
    m_test->setEnabled(!isTesting() && m_settings.isConfigured());

    showProblem();
}

void AISettingsPane::showProblem()
{
    const QString saveError = m_settings.lastSaveError();
    // A failed save is shown before a refused key, as there is room for one sentence; the refusal
    // appears once the save error is gone.
    const QString sentence = saveError.isEmpty() ? keyRefusal(m_settings) : saveError;
    m_problem->setText(sentence);
    m_problem->setVisible(!sentence.isEmpty());
}
