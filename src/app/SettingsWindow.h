#pragma once

#include <QWidget>

class AISettings;
class AISettingsPane;
class DefaultFileBrowserRow;
class GeneralSettingsPane;
class QTabWidget;
class Settings;

// The Settings window (560×470): the AI tab and the General tab. The selected tab lives in
// the setting "settingsTab" ("ai" or "general"; anything else shows General) and is written
// as soon as the tab changes, so the window reopens on the tab last shown. Main thread.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize contentSize{560, 470};

    SettingsWindow(Settings &settings, AISettings &aiSettings, QWidget *parent = nullptr);

    // The raw value of the selected tab.
    QString currentTab() const;
    // Shows the tab with the raw value `tab` (General for an unknown one).
    void showTab(const QString &tab);

    AISettingsPane *aiPane() const { return m_ai; }
    GeneralSettingsPane *generalPane() const { return m_general; }
    // The General tab's row that makes Velto the default file browser or gives that back.
    DefaultFileBrowserRow *defaultFileBrowser() const;

private:
    Settings &m_settings;
    QTabWidget *m_tabs = nullptr;
    AISettingsPane *m_ai = nullptr;
    GeneralSettingsPane *m_general = nullptr;
};
