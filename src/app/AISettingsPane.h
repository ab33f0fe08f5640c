#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class AISettings;
class ChatCall;
class ChatTimers;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The AI tab of the Settings window: provider presets that fill in the endpoint and the
// models, the API key, the endpoint and models themselves, what the assistant may read, and
// a connection test. Every change goes straight to AISettings, which writes config.json; the
// pane keeps no copy but the key being typed.
//
// The stored key is never put into a field or a label: the key field is masked and starts
// empty, and only the key's last four characters appear, in the field's prompt. A save that
// fails is said under the section, never shown as saved.
//
// Test Connection sends one short chat request through LLMClient on the main thread's event
// loop (the request never blocks it); a second test cannot start while one runs. Closing the
// pane cancels a test in flight and drops its result.
//
// Main thread.
class AISettingsPane : public QWidget
{
    Q_OBJECT

public:
    struct Preset
    {
        QString name;
        QString base;
        QString model;
        QString vision;
    };
    // The five provider presets, in the order the picker offers them; "Custom" is not one.
    static const QList<Preset> &presets();
    // The name of the first preset whose address equals `baseURL` exactly, else "Custom".
    static QString presetNameFor(const QString &baseURL);
    // The key field's prompt for a stored key (may be empty) and an endpoint.
    static QString keyPrompt(const QString &storedKey, const QString &baseURL);
    // How to try the assistant without a paid key: the local servers and what a model needs.
    static QString localServerHint();

    explicit AISettingsPane(AISettings &settings, QWidget *parent = nullptr);
    ~AISettingsPane() override;

    // The clock of the connection test's retries (tests bring one they advance by hand).
    void setChatTimers(std::shared_ptr<ChatTimers> timers) { m_timers = std::move(timers); }

    // What the provider picker shows.
    QString currentPresetName() const;
    // Chooses `name` in the picker: a preset fills in the endpoint, the model and the vision
    // model (never the key); "Custom" changes nothing but the picker.
    void applyPreset(const QString &name);
    // Stores the typed key, trimmed; a blank one is ignored and stays typed.
    void saveKey();
    void removeKey();
    void testConnection();

    bool isTesting() const { return m_call != nullptr; }
    // The last test's line ("✓ Connected to …" or "✗ …"); empty when none.
    QString testResult() const;

    QComboBox *providerPicker() const { return m_provider; }
    QLineEdit *keyField() const { return m_key; }
    QPushButton *saveKeyButton() const { return m_saveKey; }
    QPushButton *removeKeyButton() const { return m_removeKey; }
    QLineEdit *endpointField() const { return m_endpoint; }
    QLineEdit *modelField() const { return m_model; }
    QLineEdit *visionModelField() const { return m_vision; }
    QCheckBox *readContentsSwitch() const { return m_readContents; }
    QSpinBox *maxCharsStepper() const { return m_maxChars; }
    QPushButton *testButton() const { return m_test; }
    // The sentence of a failed save, or why the endpoint cannot have the key; hidden when
    // there is nothing to say.
    QLabel *problemLine() const { return m_problem; }

Q_SIGNALS:
    // A connection test ended and its line is shown.
    void testFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildProviderSection(QVBoxLayout &column);
    void buildModelsSection(QVBoxLayout &column);
    void buildPrivacySection(QVBoxLayout &column);
    void buildTestSection(QVBoxLayout &column);
    // Brings every control in line with the settings.
    void refresh();
    void showProblem();
    void setTestResult(const QString &line);
    void finishTest();

    AISettings &m_settings;
    std::shared_ptr<ChatTimers> m_timers;
    std::unique_ptr<ChatCall> m_call;
    bool m_customProvider = false;

    QComboBox *m_provider = nullptr;
    QLineEdit *m_key = nullptr;
    QPushButton *m_saveKey = nullptr;
    QPushButton *m_removeKey = nullptr;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_model = nullptr;
    QLineEdit *m_vision = nullptr;
    QCheckBox *m_readContents = nullptr;
    QSpinBox *m_maxChars = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_problem = nullptr;
};
