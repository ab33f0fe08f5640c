#pragma once

#include <QWidget>

class DefaultFileBrowserRow;
class QTabWidget;
class Settings;

// The Settings window. Its selected tab lives in the setting "settingsTab" ("general" when
// absent). A shell with its General tab, which so far holds the default-file-browser row,
// until the settings panes fill this class.
// Main thread.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWindow(Settings &settings, QWidget *parent = nullptr);

    // The raw value of the selected tab.
    QString currentTab() const;
    // The General tab's row that makes Velto the default file browser or gives that back.
    DefaultFileBrowserRow *defaultFileBrowser() const { return m_defaultFileBrowser; }

private:
    Settings &m_settings;
    QTabWidget *m_tabs = nullptr;
    DefaultFileBrowserRow *m_defaultFileBrowser = nullptr;
};
