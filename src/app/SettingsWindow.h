#pragma once

#include <QWidget>

class QTabWidget;
class Settings;

// The Settings window. Its selected tab lives in the setting "settingsTab" ("general" when
// absent). An empty shell with its General tab until the settings panes fill this class.
// Main thread.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWindow(Settings &settings, QWidget *parent = nullptr);

    // The raw value of the selected tab.
    QString currentTab() const;

private:
    Settings &m_settings;
    QTabWidget *m_tabs = nullptr;
};
