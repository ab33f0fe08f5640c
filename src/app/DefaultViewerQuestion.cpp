/*
 * Decides in stages whether to ask, then shows a window-modal alert and acts on the answer.
 * start() checks settings and arguments, has a worker query the present default, waits, and leaves
 * the search for a window to askOnWindow(). A stage that declines emits settled(false) and ends
 * the run; claimed() can follow only after settled(true).
 */
#include "app/DefaultViewerQuestion.h"

#include "app/Startup.h"
#include "core/FutureResult.h"
#include "platform/DefaultFileViewer.h"
#include "platform/Settings.h"
#include "shell/LaunchOptions.h"
#include "widgets/PlainMessageBox.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrentRun>

namespace {

const QString askedKey = QStringLiteral("askedDefaultViewer");

} // namespace

DefaultViewerQuestion::DefaultViewerQuestion(Settings &settings, QString program, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_program(std::move(program))
{
}

DefaultViewerQuestion::~DefaultViewerQuestion()
{
    // WA_DeleteOnClose may have destroyed the alert already; the QPointer is then null and the
    // delete does nothing.
    delete m_alert.data();
}

QString DefaultViewerQuestion::messageText()
{
    return QStringLiteral("Use Velto instead of your current file manager?");
}

QString DefaultViewerQuestion::informativeText()
{
    return QStringLiteral("Folders you open and \u201CShow in Folder\u201D in other apps will open in Velto. Your current "
                          "file manager stays installed.\n\nYou can switch back anytime in Settings \u203A General.");
}

bool DefaultViewerQuestion::mayAsk(const Settings &settings, const LaunchOptions &options, const QStringList &arguments)
{
    if (settings.boolValue(askedKey, false))
        return false;
    if (options.snapshotMode() && !settings.boolValue(QStringLiteral("VeltoAskDefault"), false))
        return false;
    return !isSelfTestMode(arguments);
}

void DefaultViewerQuestion::start(const LaunchOptions &options, const QStringList &arguments)
{
    if (!mayAsk(m_settings, options, arguments)) {
        // Emitted before start() returns, so listeners must be connected before the call.
        Q_EMIT settled(false);
        return;
    }
    onFutureResult(this, QtConcurrent::run([] { return DefaultFileViewer::isDefaultFileViewer(); }), [this](bool isDefault) {
        // Already the default: not asked, and the flag stays unset.
        if (isDefault) {
            Q_EMIT settled(false);
            return;
        }
        // The wait begins when the worker has answered, so the query's own time comes on top of
        // delayMs. With `this` as context, the timer never fires on a destroyed object.
        QTimer::singleShot(delayMs, this, &DefaultViewerQuestion::askOnWindow);
    });
}

void DefaultViewerQuestion::askOnWindow()
{
    BrowserWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *browser = qobject_cast<BrowserWindow *>(widget);
        // Qt still reports a minimized window as visible, hence the separate test. The first match
        // becomes the alert's window.
        if (browser && browser->isVisible() && !browser->isMinimized()) {
            window = browser;
            break;
        }
    }
    if (!window) {
        Q_EMIT settled(false);
        return;
    }
    // Stored and synced before the alert opens, so quitting with it unanswered still counts as
    // asked.
    m_settings.setBool(askedKey, true);
    m_settings.sync();

    m_alert = new PlainMessageBox(QMessageBox::Question, QStringLiteral("Velto"), messageText(), QMessageBox::NoButton, window);
    m_alert->setInformativeText(informativeText());
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *make = m_alert->addButton(QStringLiteral("Make Velto the Default"), QMessageBox::AcceptRole);
    QPushButton *notNow = m_alert->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    m_alert->setDefaultButton(make);
    m_alert->setEscapeButton(notNow);
    connect(m_alert, &QMessageBox::buttonClicked, this, [this, make](QAbstractButton *button) {
        // Escape arrives here as Not Now; nothing is changed and claimed() is not emitted.
        if (button != make)
            return;
        Settings *settings = &m_settings;
        const QString program = m_program;
        auto made = QtConcurrent::run([settings, program] { return DefaultFileViewer::makeDefaultFileViewer(*settings, program); });
        onFutureResult(this, made, [this](bool isDefault) { Q_EMIT claimed(isDefault); });
    });
    // open() returns at once, so the signal below means shown, not answered.
    m_alert->open();
    Q_EMIT settled(true);
}
