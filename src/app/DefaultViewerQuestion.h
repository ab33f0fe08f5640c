#pragma once

#include "widgets/PlainMessageBox.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class Settings;
struct LaunchOptions;

// The question at launch whether Velto should be the default file manager, asked at most
// once per user: the setting "askedDefaultViewer" is written just before it shows, whatever
// the answer. It is skipped (and asked at a later launch) when Velto already is the default
// or no browser window is on screen 1.2 s after launch; never asked in the self test, nor
// in snapshot mode unless "VeltoAskDefault" is true.
//
// The answer "Make Velto the Default" claims the role on a worker (xdg-mime); the result is
// not shown (Settings › General shows the state). Main thread; xdg-mime runs on workers.
class DefaultViewerQuestion : public QObject
{
    Q_OBJECT

public:
    static constexpr int delayMs = 1200;

    // `program`: the executable the desktop entry starts.
    DefaultViewerQuestion(Settings &settings, QString program, QObject *parent = nullptr);
    ~DefaultViewerQuestion() override;

    // The steps that need no disk: false when the flag is set, in snapshot mode without
    // "VeltoAskDefault", or with "--selftest" among `arguments`.
    static bool mayAsk(const Settings &settings, const LaunchOptions &options, const QStringList &arguments);

    // Runs the question's steps; call once at the end of the launch.
    void start(const LaunchOptions &options, const QStringList &arguments);

    static QString messageText();
    static QString informativeText();
    // The alert while it is shown.
    QMessageBox *alert() const { return m_alert; }

Q_SIGNALS:
    // The question was shown (`shown`) or skipped this time.
    void settled(bool shown);
    // The claim made after the first answer finished with `isDefault`.
    void claimed(bool isDefault);

private:
    void askOnWindow();

    Settings &m_settings;
    QString m_program;
    QPointer<PlainMessageBox> m_alert;
};
