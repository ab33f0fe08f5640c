// The preview key probe: selections and key presses in one browser tab with the shared
// preview panel, recording after every step what the windows, the keyboard focus and the
// panel look like, and between steps every change of the selection with the input event
// that caused it.
#include "diagnostics/PerfProbe.h"

#include "browser/BrowserState.h"
#include "diagnostics/SnapshotHarness.h"
#include "diagnostics/TimedSteps.h"
#include "window/BrowserTab.h"
#include "window/ContentArea.h"
#include "window/PaneColumn.h"
#include "window/PreviewPanel.h"
#include "window/PreviewWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPointer>

#include <algorithm>

namespace PerfProbe {

namespace {

// The newest key or mouse input the application dispatched, as "<event> <receiver type>",
// so a selection change can be traced to what caused it. The probe notes its own changes
// as "probe".
class InputTracker : public QObject
{
public:
    // Installed on the application object, so input to any widget passes through here before its
    // receiver sees it.
    InputTracker() { qApp->installEventFilter(this); }
    // Empty until the first input or probe selection; the log then shows a dash as the cause.
    QString last;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Qt also delivers input to window objects that are not widgets; those are skipped so
            // that the note names a widget class.
            if (watched->isWidgetType())
                last = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()))
                       + QLatin1Char(' ') + QString::fromLatin1(watched->metaObject()->className());
            break;
        default: break;
        }
        // Returning false lets the event go on, so watching does not change what is being
        // measured.
        return false;
    }
};

// State shared by the steps of one run through a shared pointer. The tab and its state are held as
// guarded pointers, because either may be destroyed while the script waits between steps.
struct KeyRun
{
    QPointer<BrowserState> state;
    QPointer<QWidget> window;
    QString path;
    QString log;
    // Set once an audio file has been found; the later step that looks for a different item relies
    // on it.
    std::optional<QString> audio;
    InputTracker tracker;
    // The one-shot connection to the selection signal, replaced each time the trace is armed
    // again.
    QMetaObject::Connection trace;
};

// Sorts its own copy, so equal selections read the same in the log whatever order they came in.
QString quotedList(QStringList names)
{
    std::sort(names.begin(), names.end());
    for (QString &name : names) {
        // Backslashes go first, otherwise those added in front of quotes would be doubled. A name
        // a"b comes out as "a\"b".
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        name = QLatin1Char('"') + name + QLatin1Char('"');
    }
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString selectionNames(const BrowserState &state)
{
    QStringList names;
    for (const QString &path : state.selection())
        names.append(path.section(QLatin1Char('/'), -1));
    return quotedList(names);
}

QString typeName(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// The class-name tree of `widget` to five levels below it.
QString viewTree(const QWidget *widget, int depth)
{
    // The root is depth 0, so depth 5 is still printed. Deeper widgets return an empty string,
    // which the caller drops, leaving their parent without braces.
    if (depth > 5)
        return QString();
    QStringList children;
    for (const QObject *child : widget->children()) {
        // Child dialogs and popups are windows of their own and do not belong to this widget's
        // layout.
        if (!child->isWidgetType() || static_cast<const QWidget *>(child)->isWindow())
            continue;
        const QString tree = viewTree(static_cast<const QWidget *>(child), depth + 1);
        if (!tree.isEmpty())
            children.append(tree);
    }
    const QString name = typeName(widget);
    return children.isEmpty() ? name : name + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}

void select(KeyRun &run, const QString &path)
{
    // Has to be set before the selection changes, because the trace reads the cause while the
    // signal is being delivered. It stays in place until the next real input overwrites it.
    run.tracker.last = QStringLiteral("probe");
    run.state->setSelection({path});
}

// Declared ahead because the two functions call each other: a change leads to a line, and the line
// arms the trace for the next change.
void armTrace(const std::shared_ptr<KeyRun> &run);

void appendSelectionLine(const std::shared_ptr<KeyRun> &run, const QString &cause)
{
    // With the state gone there is nothing to name and nothing to connect to, so the trace ends
    // here.
    if (!run->state)
        return;
    run->log += QStringLiteral("  ~ selection -> ") + selectionNames(*run->state) + QStringLiteral(" via: ")
                + (cause.isEmpty() ? QStringLiteral("-") : cause) + QLatin1Char('\n');
    armTrace(run);
}

// One line per change, taken on the next turn of the event loop; changes before then give
// no line of their own.
void armTrace(const std::shared_ptr<KeyRun> &run)
{
    // A strong pointer in the connection would keep the run, and with it the event filter, alive
    // for as long as the browser state.
    std::weak_ptr<KeyRun> weak = run;
    run->trace = QObject::connect(run->state, &BrowserState::selectionChanged, run->state, [weak] {
        const std::shared_ptr<KeyRun> held = weak.lock();
        if (!held)
            return;
        // Disconnected before the line is queued, so a burst of changes queues one line. If the
        // selection goes to A and then B in the same turn, the line names B, with the cause noted
        // at A.
        QObject::disconnect(held->trace);
        const QString cause = held->tracker.last;
        QMetaObject::invokeMethod(qApp, [weak, cause] {
            if (const std::shared_ptr<KeyRun> again = weak.lock())
                appendSelectionLine(again, cause);
        }, Qt::QueuedConnection);
    });
}

// Key down and key up through the application's dispatch to the focused widget of the
// active window (else of the tab's window). False when there is no window to take it.
bool pressKey(const KeyRun &run, int key, const QString &text)
{
    // The active window comes first, so once the preview has been activated it receives the keys,
    // as it would from a real keyboard.
    QWidget *target = QApplication::activeWindow();
    if (!target)
        target = run.window ? run.window->window() : SnapshotHarness::mainWindow();
    if (!target)
        return false;
    QWidget *receiver = target->focusWidget() ? target->focusWidget() : target;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(receiver, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    // The press may have moved the focus, for example into another window, so the release goes to
    // whichever widget has it now. Without any focus widget it goes to the receiver of the press.
    if (QWidget *now = QApplication::focusWidget())
        receiver = now;
    QApplication::sendEvent(receiver, &up);
    return true;
}

// "1.0", "0.5": the shortest form that reads back exactly, with at least one decimal.
QString shortestDecimal(double value)
{
    // 1 prints as "1" and gains ".0"; 0.5 already has a point, and exponent forms are left alone.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

bool hasExtension(const FileItem &item, std::initializer_list<const char *> extensions)
{
    const QString suffix = item.name.section(QLatin1Char('.'), -1).toLower();
    // Without a dot, section() returns the whole name, so a file called just "mp3" would otherwise
    // count as audio.
    if (!item.name.contains(QLatin1Char('.')))
        return false;
    return std::any_of(extensions.begin(), extensions.end(), [&suffix](const char *e) { return suffix == QLatin1String(e); });
}

// Appends one record to the log: a line of key=value fields and an indented line with the
// preview's widget tree. It only reads the interface, but it needs a live browser state.
void stateDump(KeyRun &run, const QString &label)
{
    QWidget *window = run.window ? run.window->window() : SnapshotHarness::mainWindow();
    QStringList chain;
    // Starts from the focus this window remembers, even while another window is active, and climbs
    // at most four widgets, innermost first. The application-wide focus is looked up separately
    // below.
    for (QWidget *widget = window ? window->focusWidget() : nullptr; widget && chain.size() < 4;
         widget = widget->parentWidget())
        chain.append(typeName(widget));
    QStringList windows;
    for (QWidget *each : SnapshotHarness::windowList()) {
        if (each->isVisible())
            windows.append(typeName(each) + (each == QApplication::activeWindow() ? QStringLiteral("*") : QString()));
    }
    QString sheet = QStringLiteral("none");
    for (QWidget *each : SnapshotHarness::windowList()) {
        // Only a visible sheet attached to this very window counts, and the first one found is
        // reported.
        if (window && each->isVisible() && SnapshotHarness::isSheet(each) && each->parentWidget()
            && each->parentWidget()->window() == window) {
            sheet = typeName(each);
            break;
        }
    }
    PreviewPanel &panel = PreviewPanel::shared();
    PreviewWindow *preview = panel.window();
    QString panelText = QStringLiteral("closed");
    // Three outcomes: "closed" when not visible, "visible" when shown without a file, otherwise
    // the file's name.
    if (panel.isVisible())
        panelText = preview->currentPath().isEmpty() ? QStringLiteral("visible")
                                                     : preview->currentPath().section(QLatin1Char('/'), -1);
    QString panelKey = QStringLiteral("-");
    // Depends on the window existing, not on it being visible, so a hidden panel still reports its
    // activation, opacity and owner.
    if (preview)
        panelKey = QLatin1String(preview->isActiveWindow() ? "true" : "false") + QStringLiteral(" a=")
                   + shortestDecimal(preview->windowOpacity())
                   + QStringLiteral(" dsOK=") + QLatin1String(panel.owner() ? "true" : "false");
    QWidget *focus = QApplication::focusWidget();
    const bool focusInPreview = preview && focus && (focus == preview || preview->isAncestorOf(focus));
    const QGuiApplication *app = qGuiApp;
    const bool active = app->applicationState() == Qt::ApplicationActive;

    run.log += label + QStringLiteral(": sel=") + selectionNames(*run.state) + QStringLiteral(" active=")
               + QLatin1String(active ? "true" : "false") + QStringLiteral(" front=")
               + (QApplication::activeWindow() ? QStringLiteral("me") : QStringLiteral("-")) + QStringLiteral(" wins=[")
               + windows.join(QLatin1Char(',')) + QStringLiteral("] sheet=") + sheet + QStringLiteral(" qlPanel=")
               + panelText + QStringLiteral(" qlURL=")
               + (run.state->preview() ? run.state->preview()->section(QLatin1Char('/'), -1) : QStringLiteral("-"))
               + QStringLiteral(" qlKey=") + panelKey + QStringLiteral(" fr=") + chain.join(QLatin1Char('>'))
               + QStringLiteral(" frInQL=") + QLatin1String(focusInPreview ? "true" : "false")
               + QStringLiteral("\n    ql=") + (preview && window ? viewTree(preview, 0) : QStringLiteral("none"))
               + QLatin1Char('\n');
}

} // namespace

// Queues the script and returns; the steps run later from the event loop. A step returns the
// milliseconds to wait before the next one, or stop to end the script.
void runKeyProbe(BrowserState &state, QWidget *window, const QString &outputPath)
{
    auto run = std::make_shared<KeyRun>();
    run->state = &state;
    run->window = window;
    run->path = outputPath;

    probeStarted();
    auto *steps = new TimedSteps(&state);
    // Cleanup sits here and not in the last step, because the script can also stop early when
    // there is no audio file. It balances the probeStarted call above.
    QObject::connect(steps, &TimedSteps::finished, [run] {
        QObject::disconnect(run->trace);
        probeEnded();
    });
    // Each key step: the press, its 0.7 s, then the record.
    const auto key = [run, steps](int code, const QString &text, const QString &label) {
        // When no window could take the key there is nothing to wait for, but the record is still
        // written.
        steps->then([run, code, text] { return pressKey(*run, code, text) ? 700 : 0; });
        steps->then([run, label] {
            stateDump(*run, label);
            return 0;
        });
    };
    const auto dump = [run, steps](const QString &label) {
        steps->then([run, label] {
            stateDump(*run, label);
            return 0;
        });
    };

    // The steps below look up their files in the item list, so the listing has to arrive first.
    steps->poll([run] { return !run->state->items().isEmpty(); }, 40, 250);
    steps->wait(1500);
    steps->then([run] {
        // Armed only after the wait, so selection changes made while the folder loads stay out of
        // the log.
        armTrace(run);
        if (QWidget *top = run->window ? run->window->window() : nullptr) {
            top->raise();
            top->activateWindow();
        }
        return 500;
    });
    // Runs half a second after the activation request, which the window system handles
    // asynchronously. If the window is not a browser tab, only the record is made.
    steps->then([run] {
        // The pane's view takes the keys, as a person's click in it would give them.
        if (auto *tab = qobject_cast<BrowserTab *>(run->window.data()))
            tab->paneColumn()->contentArea()->focusContent();
        stateDump(*run, QStringLiteral("start"));
        return 0;
    });
    steps->then([run, steps] {
        const QList<FileItem> items = run->state->items();
        const auto text = std::find_if(items.begin(), items.end(), [](const FileItem &item) {
            return item.name.section(QLatin1Char('.'), -1) == QLatin1String("txt") && item.name.contains(QLatin1Char('.'));
        });
        // A folder without a text file skips just this part; the audio part still runs.
        if (text == items.end())
            return 0;
        select(*run, text->path());
        // Added from inside a running step, this has to run before the steps already queued.
        // Otherwise the audio file would be selected before the text file's record is taken.
        steps->then([run] {
            stateDump(*run, QStringLiteral("txt selected +2.5s"));
            return 0;
        });
        return 2500;
    });
    // The rest is added once the audio item is known: without one the script ends here.
    steps->then([run, steps, key, dump] {
        const QList<FileItem> items = run->state->items();
        const auto audio = std::find_if(items.begin(), items.end(),
                                        [](const FileItem &item) { return hasExtension(item, {"mp3", "m4a", "wav"}); });
        // The step that writes the log is added further down, so a folder without audio produces
        // no log.
        if (audio == items.end())
            return TimedSteps::stop;
        run->audio = audio->path();
        select(*run, *run->audio);
        // From here on the calls only queue steps. The first of them runs after the 2500 ms
        // returned at the end of this step, which is where its +2.5s comes from.
        dump(QStringLiteral("audio selected +2.5s"));
        key(Qt::Key_Space, QStringLiteral(" "), QStringLiteral("space (pause?)"));
        key(Qt::Key_Down, QString(), QStringLiteral("down"));
        key(Qt::Key_Down, QString(), QStringLiteral("down"));
        key(Qt::Key_Space, QStringLiteral(" "), QStringLiteral("space again"));
        steps->wait(1500);
        dump(QStringLiteral("space again +1.5s"));
        // Hidden without closing, then closed: the two ways the panel can leave the screen.
        steps->then([run, steps] {
            // An already hidden panel skips both the action and its record, so a missing line in
            // the log means the panel was not visible.
            if (!PreviewPanel::shared().isVisible())
                return 0;
            PreviewPanel::shared().window()->hide();
            steps->then([run] {
                stateDump(*run, QStringLiteral("direct orderOut +1s"));
                return 0;
            });
            return 1000;
        });
        steps->then([run, steps] {
            if (!PreviewPanel::shared().isVisible())
                return 0;
            PreviewPanel::shared().closePreview();
            steps->then([run] {
                stateDump(*run, QStringLiteral("direct close +1s"));
                return 0;
            });
            return 1000;
        });
        key(Qt::Key_Space, QStringLiteral(" "), QStringLiteral("space reopen"));
        key(Qt::Key_Escape, QStringLiteral("\x1b"), QStringLiteral("escape"));
        key(Qt::Key_Down, QString(), QStringLiteral("down after esc"));
        steps->then([run, steps] {
            const QList<FileItem> items = run->state->items();
            // Takes the first item that is not the audio file, which may be a folder; with nothing
            // else in the list, both records are skipped.
            const auto other = std::find_if(items.begin(), items.end(),
                                            [&run](const FileItem &item) { return item.path() != *run->audio; });
            if (other == items.end())
                return 0;
            // No mouse event is sent despite the label: the selection is set directly, and the
            // trace names the probe as its cause.
            select(*run, other->path());
            steps->then([run] {
                stateDump(*run, QStringLiteral("click other +0.3s"));
                // The first record comes 300 ms after the selection; another 2000 ms lead to the
                // one labelled +2.3s.
                return 2000;
            });
            steps->then([run] {
                stateDump(*run, QStringLiteral("click other +2.3s"));
                return 0;
            });
            return 300;
        });
        // The process goes on: the snapshot capture that waits for this probe ends it.
        steps->then([run] {
            writeLogReporting(QStringLiteral("key probe"), run->path, run->log);
            return TimedSteps::stop;
        });
        return 2500;
    });
    // Started last, when the fixed steps are queued; the audio steps join while it runs.
    steps->start();
}

} // namespace PerfProbe
