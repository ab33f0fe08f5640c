#pragma once

#include "shell/KeyBindings.h"

#include <QList>
#include <QString>
#include <QWidget>

class DefaultFileBrowserRow;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class Settings;

// The General tab of the Settings window: the default-file-browser row, the preferences new
// browser panes start with ("showHidden", "foldersFirst", "playAudioInVelto", "viewMode"),
// forgetting the view modes remembered per folder, the terminal that opens folders
// ("terminalApp"), and a short list of keyboard shortcuts. The pane keeps no copy of the
// preferences: it writes each change at once and reads them again whenever it is shown, since
// browser panes write the same keys.
//
// Main thread. Looking for installed terminals walks PATH once, when the pane is made.
class GeneralSettingsPane : public QWidget
{
    Q_OBJECT

public:
    // One line of the shortcut list: the keys of `commands` as the bindings table has them,
    // joined by " / ", then `extra` (a key with no command of its own), and the description.
    struct Shortcut
    {
        QList<KeyCommand> commands;
        QString extra;
        QString description;
    };
    static const QList<Shortcut> &shortcuts();
    static QString keysText(const Shortcut &shortcut);

    // `program`: the executable the default-file-browser entry starts.
    GeneralSettingsPane(Settings &settings, const QString &program, QWidget *parent = nullptr);

    DefaultFileBrowserRow *defaultFileBrowser() const { return m_defaultFileBrowser; }
    QCheckBox *showHiddenSwitch() const { return m_showHidden; }
    QCheckBox *foldersFirstSwitch() const { return m_foldersFirst; }
    QCheckBox *playAudioSwitch() const { return m_playAudio; }
    QComboBox *defaultViewPicker() const { return m_defaultView; }
    QPushButton *resetViewsButton() const { return m_resetViews; }
    QLabel *resetNote() const { return m_resetNote; }
    QComboBox *terminalPicker() const { return m_terminal; }
    QGridLayout *shortcutGrid() const { return m_shortcutGrid; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the preferences into the controls.
    void refresh();

    Settings &m_settings;
    DefaultFileBrowserRow *m_defaultFileBrowser = nullptr;
    QCheckBox *m_showHidden = nullptr;
    QCheckBox *m_foldersFirst = nullptr;
    QCheckBox *m_playAudio = nullptr;
    QComboBox *m_defaultView = nullptr;
    QPushButton *m_resetViews = nullptr;
    QLabel *m_resetNote = nullptr;
    QComboBox *m_terminal = nullptr;
    QGridLayout *m_shortcutGrid = nullptr;
};
