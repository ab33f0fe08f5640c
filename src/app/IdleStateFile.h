#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// A test harness's view of the running program: while VELTO_E2E_STATE names a file, Velto
// rewrites it whenever the main event loop is about to wait and no work pool (core/WorkPools)
// holds a task, so a script on the real display can wait for a line ("items=3 location=Docs",
// "popup=\"Tools\"", a transcript's entry) instead of watching the screen. The file is written
// beside itself and renamed into place, only when its text changed; when the pools stay busy
// for two seconds it is written anyway with "workers=busy", so a stuck worker shows. Nothing
// happens without the variable. Its first line, "input=N", counts the keys released (each key
// of a combination, modifiers too, as the X server reports them, also to a window a dialog
// blocks) and the mouse buttons released in Velto's windows, so a script that sent N of them
// waits for "input=N" to know they were all handled. Main thread.
class IdleStateFile : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Starts writing to the file VELTO_E2E_STATE names; returns null when it is unset. The
    // object belongs to `parent`.
    static IdleStateFile *startFromEnvironment(QObject *parent);

    IdleStateFile(const QString &file, QObject *parent);

    // The text as it stands now: the application's windows and the key tab (see the .cpp).
    static QString stateText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void loopIdle();
    void write(const QString &text);

    QString m_file;
    QString m_written;
    QTimer m_recheck; // wakes the loop while the pools work, so their end is noticed
    QElapsedTimer m_busySince;
    qint64 m_inputs = 0;
};
