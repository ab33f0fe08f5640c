#include "app/IdleStateFile.h"

#include "browser/BrowserState.h"
#include "core/WorkPools.h"
#include "platform/Paths.h"
#include "shell/VeltoApp.h"
#include "window/WindowStateText.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int busyWriteMs = 2000;
constexpr qsizetype maxNames = 50;

QString quoted(const QString &text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + flat + QLatin1Char('"');
}

QString titleOf(const QWidget *widget)
{
    return widget ? quoted(widget->windowTitle()) : QStringLiteral("-");
}

// "popup=\"Tools\" item=\"Compare Folders…\"": the menu (or other popup) on top and its
// highlighted entry; "popup=-" when none is open.
QString popupLine()
{
    const QWidget *popup = QApplication::activePopupWidget();
    if (!popup)
        return QStringLiteral("popup=-");
    QString line = QStringLiteral("popup=");
    if (const auto *menu = qobject_cast<const QMenu *>(popup)) {
        line += quoted(menu->title());
        const QAction *active = menu->activeAction();
        line += QStringLiteral(" item=") + (active ? quoted(active->text().remove(QLatin1Char('&'))) : QStringLiteral("-"));
    } else {
        line += QString::fromLatin1(popup->metaObject()->className());
    }
    return line;
}

// "focus=QLineEdit text=\"Proj\"": the widget with the keyboard and, for a field, what it holds.
QString focusLine()
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("focus=-");
    QString line = QStringLiteral("focus=") + QString::fromLatin1(focus->metaObject()->className());
    if (!focus->objectName().isEmpty())
        line += QStringLiteral(" name=") + focus->objectName();
    if (const auto *field = qobject_cast<const QLineEdit *>(focus))
        line += QStringLiteral(" text=") + quoted(field->text());
    else if (const auto *box = qobject_cast<const QComboBox *>(focus))
        line += QStringLiteral(" text=") + quoted(box->currentText());
    return line;
}

// The sheets and panels the pane shows over or beside its files, by name; "-" for none.
QString sheetsOf(const BrowserState &state)
{
    QStringList shown;
    const std::pair<bool, const char *> sheets[] = {
        {state.showPalette(), "palette"},         {state.showGoTo(), "goto"},
        {state.showBatchRename(), "rename"},      {state.showCompare(), "compare"},
        {state.showDuplicates(), "duplicates"},   {state.showSaveWorkspace(), "saveworkspace"},
        {state.showConnect(), "connect"},         {state.showTransfers(), "transfers"},
        {state.editingPath(), "pathfield"},       {state.preview().has_value(), "preview"},
        {state.answerQuestion().has_value(), "answer"}, {state.dualPane(), "dualpane"},
    };
    for (const auto &[on, name] : sheets) {
        if (on)
            shown.append(QLatin1String(name));
    }
    return shown.isEmpty() ? QStringLiteral("-") : shown.join(QLatin1Char(','));
}

// The pane of the tab that was key last (else the last one made), its window, and how many
// tabs that window holds.
struct KeyPane
{
    QPointer<BrowserState> state;
    const QWidget *window = nullptr;
    int tabs = 0;
};

KeyPane keyPane()
{
    const QList<VeltoApp::WindowEntry> entries = VeltoApp::shared().browserWindows();
    if (entries.isEmpty())
        return {};
    const QObject *key = VeltoApp::shared().lastKeyBrowserWindow();
    auto found = std::find_if(entries.begin(), entries.end(), [key](const VeltoApp::WindowEntry &e) { return e.window == key; });
    const VeltoApp::WindowEntry &entry = found != entries.end() ? *found : entries.last();
    const auto *tab = qobject_cast<const QWidget *>(entry.window.data());
    const QWidget *top = tab ? tab->window() : nullptr;
    const int tabs = int(std::count_if(entries.begin(), entries.end(), [top](const VeltoApp::WindowEntry &e) {
        const auto *widget = qobject_cast<const QWidget *>(e.window.data());
        return widget && widget->window() == top;
    }));
    return {entry.state, top, tabs};
}

} // namespace

IdleStateFile *IdleStateFile::startFromEnvironment(QObject *parent)
{
    const QString file = qEnvironmentVariable("VELTO_E2E_STATE");
    return file.isEmpty() ? nullptr : new IdleStateFile(file, parent);
}

IdleStateFile::IdleStateFile(const QString &file, QObject *parent)
    : QObject(parent)
    , m_file(file)
{
    m_recheck.setSingleShot(true);
    // The timeout only wakes the loop; the next wait calls loopIdle() again.
    connect(&m_recheck, &QTimer::timeout, this, [] {});
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    connect(QAbstractEventDispatcher::instance(thread()), &QAbstractEventDispatcher::aboutToBlock, this,
            &IdleStateFile::loopIdle);
}

QString IdleStateFile::stateText()
{
    QStringList lines;
    int windows = 0;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            ++windows;
    }
    lines.append(QStringLiteral("windows=%1 active=%2 modal=%3")
                     .arg(windows)
                     .arg(titleOf(QApplication::activeWindow()), titleOf(QApplication::activeModalWidget())));
    lines.append(popupLine());
    lines.append(focusLine());
    const KeyPane key = keyPane();
    if (const QPointer<BrowserState> &pane = key.state) {
        const BrowserState &state = *pane;
        QStringList selected;
        for (const QString &path : state.selection())
            selected.append(itemName(path));
        std::sort(selected.begin(), selected.end());
        const QSize size = key.window ? key.window->size() : QSize();
        lines.append(QStringLiteral("tabs=%1 size=%2x%3 view=%4 loading=%5 path=%6")
                         .arg(key.tabs)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(ViewModes::rawValue(state.viewMode()),
                              state.loading() ? QStringLiteral("true") : QStringLiteral("false"),
                              state.location().isResults() ? QStringLiteral("-") : state.location().folderPath()));
        // The names in the order shown, for a small folder only: a script's folders hold a few.
        QStringList names;
        for (const FileItem &item : state.items()) {
            if (names.size() == maxNames) {
                names.append(QStringLiteral("…"));
                break;
            }
            names.append(item.name);
        }
        lines.append(QStringLiteral("names=") + names.join(QLatin1Char('/')));
        lines.append(QStringLiteral("selection=") + (selected.isEmpty() ? QStringLiteral("-") : selected.join(QLatin1Char('/'))));
        lines.append(QStringLiteral("renaming=") + (state.renaming() ? state.renaming()->name : QStringLiteral("-")));
        lines.append(QStringLiteral("sheet=") + sheetsOf(state));
        lines.append(QStringLiteral("filter=") + quoted(state.filter()));
        lines.append(QStringLiteral("sidepanel=")
                     + (state.showSidePanel() ? SidePanels::rawValue(state.sidePanel()) : QStringLiteral("-")));
        lines.append(windowStateText(pane));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool IdleStateFile::eventFilter(QObject *watched, QEvent *event)
{
    // A click counts once, where the window system hands it to a window, not again as it
    // travels through the widgets.
    if (watched->isWindowType() && event->spontaneous() && event->type() == QEvent::MouseButtonRelease)
        ++m_inputs;
    return false;
}

bool IdleStateFile::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Keys count as X reports them: Qt never hands a window the key of a shortcut, nor one
    // that reaches a window behind a modal dialog. An X event starts with its type, the top
    // bit saying it was sent by a client; 3 is a key release.
    constexpr quint8 keyRelease = 3;
    if (eventType == "xcb_generic_event_t" && (*static_cast<const quint8 *>(message) & 0x7f) == keyRelease)
        ++m_inputs;
    return false;
}

void IdleStateFile::loopIdle()
{
    if (workPoolsBusy()) {
        if (!m_busySince.isValid())
            m_busySince.start();
        if (m_busySince.elapsed() < busyWriteMs) {
            if (!m_recheck.isActive())
                m_recheck.start(20);
            return;
        }
        if (!m_recheck.isActive())
            m_recheck.start(200);
        write(QStringLiteral("input=%1\n").arg(m_inputs) + stateText() + QStringLiteral("workers=busy\n"));
        return;
    }
    m_busySince.invalidate();
    write(QStringLiteral("input=%1\n").arg(m_inputs) + stateText());
}

void IdleStateFile::write(const QString &text)
{
    if (text == m_written)
        return;
    m_written = text;
    // Written beside the file and renamed over it, so a reader never sees half; no sync to
    // the disk, which would hold up the window for nothing a script needs.
    const QString staged = m_file + QStringLiteral(".new");
    QFile file(staged);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0) {
        file.close();
        std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_file).constData());
    }
}
