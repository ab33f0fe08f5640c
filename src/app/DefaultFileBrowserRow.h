#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class Settings;

// The "Default file browser" row of the General settings: whether Velto is the desktop's
// file manager, and one button that claims the role or gives it back. The state is read
// when the row is made and again after each change it makes; the change runs on a worker
// (xdg-mime), the button disabled meanwhile. A change that fails shows no message: the
// re-read state tells the truth. Main thread.
class DefaultFileBrowserRow : public QWidget
{
    Q_OBJECT

public:
    // `program`: the executable the desktop entry starts.
    DefaultFileBrowserRow(Settings &settings, QString program, QWidget *parent = nullptr);

    bool isDefault() const { return m_isDefault; }
    bool isBusy() const { return m_busy; }
    QLabel *title() const { return m_title; }
    QPushButton *button() const { return m_button; }

Q_SIGNALS:
    // The state was read (at first, and after each change).
    void stateRead();

private:
    void readState();
    void change();
    void present(bool isDefault);

    Settings &m_settings;
    QString m_program;
    bool m_isDefault = false;
    bool m_busy = true;
    QLabel *m_title = nullptr;
    QLabel *m_caption = nullptr;
    QPushButton *m_button = nullptr;
};
