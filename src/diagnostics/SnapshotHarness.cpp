/*
 * Runs a scripted session of the app from timers and leaves text and pictures of its windows
 * behind. start() schedules configure(), an optional click() and a closing step that puts itself
 * off while probes run, then calls capture() and hands the status to the caller's function. The
 * order given by windowList() decides which window counts as the main one and how the pictures are
 * numbered. Points and rectangles are measured from the window's frame, and frameOffset() converts
 * them to widget coordinates.
 */
#include "diagnostics/SnapshotHarness.h"

#include "shell/LaunchOptions.h"
#include "shell/VeltoApp.h"
#include "core/DebugTrace.h"
#include "diagnostics/PerfProbe.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace SnapshotHarness {

namespace {

// How long the capture waits at most for probes still running, polling this often.
constexpr int probeWaitLimitMs = 180000;
// At this pace the limit allows 180000 / 250 = 720 polls.
constexpr int probePollMs = 250;

// Keeps what follows the last "::", so a class in a namespace is listed by its bare name.
QString typeName(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// Compares the whole window type: a tooltip's type contains the popup bits too, and a bit test
// would take it for a popup.
bool isPopup(const QWidget *window)
{
    return window->windowType() == Qt::Popup;
}

// The window's frame offset: where its contents start inside the frame the window manager
// draws (nothing offscreen).
QPoint frameOffset(const QWidget *window)
{
    return window->geometry().topLeft() - window->frameGeometry().topLeft();
}

// QSaveFile writes to a temporary file that commit() renames into place. A failed write makes
// commit() return false, so the result of write() needs no check, and an older file at the path
// survives a failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

// The format is given outright, so the path may have any ending or none.
bool writePicture(QWidget *widget, double scale, const QString &path)
{
    const QImage image = render(widget, scale);
    return !image.isNull() && image.save(path, "PNG");
}

void applyDark()
{
    // Qt 6.4 has no switch for the desktop's dark scheme: Fusion with a dark palette.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(50, 50, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::ToolTipBase, QColor(50, 50, 53));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(10, 95, 200));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    // setColor() without a group sets the colour for all groups, so the disabled shades must come
    // after the general ones; the other way round, 230 would overwrite 120.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    QApplication::setPalette(dark);
}

void postClick(QWidget *window, QPointF point)
{
    // The timers pass a QPointer, which turns null once its window is destroyed.
    if (!window)
        return;
    // The point counts from the frame's corner. With a title bar 30 pixels high and no side
    // border, (100, 80) becomes (100, 50) inside the window.
    const QPoint local = (point - QPointF(frameOffset(window))).toPoint();
    // No child at the point means that the window itself takes the click.
    QWidget *target = window->childAt(local);
    if (!target)
        target = window;
    // A mouse event carries its position in the receiver's own coordinates, besides the one on the
    // screen.
    const QPointF at = target->mapFrom(window, local);
    const QPointF global = window->mapToGlobal(local);
    // Posted behind the events already queued, as a person's click would arrive.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    // The held buttons are those after the event, hence none on release, while the press above
    // lists the left one.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
}

} // namespace

QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rect.x(), 0, 'f', 1)
        .arg(rect.y(), 0, 'f', 1)
        .arg(rect.width(), 0, 'f', 1)
        .arg(rect.height(), 0, 'f', 1);
}

QList<QWidget *> windowList()
{
    // Several tabs can share one top-level window, which is listed once, at the place of its first
    // tab.
    QList<QWidget *> list;
    for (const VeltoApp::WindowEntry &entry : VeltoApp::shared().browserWindows()) {
        auto *tab = qobject_cast<QWidget *>(entry.window.data());
        QWidget *top = tab ? tab->window() : nullptr;
        if (top && !list.contains(top))
            list.append(top);
    }
    QList<QWidget *> others;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->windowType() != Qt::Desktop && !list.contains(widget))
            others.append(widget);
    }
    // Qt promises no order for topLevelWidgets(), and the file names of the pictures depend on it,
    // so the rest is sorted by type, then title.
    std::sort(others.begin(), others.end(), [](const QWidget *a, const QWidget *b) {
        const QString typeA = typeName(a), typeB = typeName(b);
        if (typeA != typeB)
            return typeA < typeB;
        return a->windowTitle() < b->windowTitle();
    });
    return list + others;
}

bool isSheet(const QWidget *window)
{
    // A parent is required in either case; after that a QDialog counts even when it is not modal,
    // and other dialog or sheet windows only when they are.
    return window->parentWidget() && (window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet)
           && (window->windowModality() != Qt::NonModal || qobject_cast<const QDialog *>(window));
}

QWidget *mainWindow()
{
    for (QWidget *window : windowList()) {
        if (window->isVisible() && !isSheet(window) && !isPopup(window))
            return window;
    }
    return nullptr;
}

QString windowLogLine(const QWidget *window)
{
    return typeName(window) + QStringLiteral(" visible=") + QLatin1String(window->isVisible() ? "true" : "false")
           + QStringLiteral(" frame=") + rectText(window->frameGeometry()) + QStringLiteral(" title=")
           + window->windowTitle();
}

QImage render(QWidget *widget, double scale)
{
    // A widget of 800 × 600 at scale 2 gives an image of 1600 × 1200 pixels. An empty widget or a
    // scale of 0 ends here with a null image.
    const QSize pixels = (QSizeF(widget->size()) * scale).toSize();
    if (pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // With the ratio set, the widget paints in its own coordinates and Qt scales the drawing up to
    // fill the image.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, which would show wherever the widget paints
    // nothing.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

void configure(Settings &settings)
{
    // A missing or unreadable size leaves the window as it is.
    if (const std::optional<QString> text = settings.string(QStringLiteral("VeltoSize"))) {
        if (const std::optional<QSizeF> size = LaunchOptions::parseSize(*text)) {
            if (QWidget *window = mainWindow())
                window->resize(size->toSize());
        }
    }
    // Emitted after the resize and even without one, so a scenario starts in a window that already
    // has its size.
    Q_EMIT VeltoApp::shared().veltoDebug(LaunchOptions::scenarioEntries(settings));
}

// The hit list is written before a click is delivered, because the click may change or close the
// views it describes.
void click(QPointF point, const QString &name)
{
    QWidget *window = mainWindow();
    if (!window)
        return;
    window->raise();
    window->activateWindow();
    const QPoint local = (point - QPointF(frameOffset(window))).toPoint();
    QStringList hits;
    // Climbs from the innermost child to the window, at most eight views. Where no child lies
    // under the point the list stays empty and the file holds just "hit: ".
    for (QWidget *view = window->childAt(local); view && hits.size() < 8; view = view->parentWidget()) {
        // Adding the frame offset puts the rectangle in the same coordinates as the point, so the
        // two can be compared directly.
        const QRect inWindow(view->mapTo(window, QPoint(0, 0)) + frameOffset(window), view->size());
        hits.append(typeName(view).left(40) + QLatin1Char(' ') + rectText(inWindow));
        if (view == window)
            break;
    }
    writeFile(name + QStringLiteral(".click.txt"), (QStringLiteral("hit: ") + hits.join(QStringLiteral(" < "))).toUtf8());
    QPointer<QWidget> target(window);
    // Each click looks up its target anew, so the second one goes to whatever lies at the point a
    // second later. With the window as context, neither timer fires after the window is destroyed.
    QTimer::singleShot(0, window, [target, point] { postClick(target, point); });
    QTimer::singleShot(1000, window, [target, point] { postClick(target, point); });
}

QStringList capture(const QString &name, Settings &settings)
{
    QStringList written;
    // One list serves both the text and the picture numbers: "-win2.png" shows the window on the
    // third line of the text file.
    const QList<QWidget *> windows = windowList();
    QStringList lines;
    for (const QWidget *window : windows)
        lines.append(windowLogLine(window));
    const QString text = lines.join(QLatin1Char('\n')) + QStringLiteral("\n---\n") + VeltoApp::shared().snapshotStateText();
    if (writeFile(name + QStringLiteral(".txt"), text.toUtf8()))
        written.append(name + QStringLiteral(".txt"));

    QWidget *main = mainWindow();
    // Without a main window the text file is the whole result, which start() turns into status 1.
    if (!main)
        return written;
    const double scale = LaunchOptions::snapshotScale(settings);
    const auto picture = [&written, scale](QWidget *widget, const QString &path) {
        if (writePicture(widget, scale, path))
            written.append(path);
    };
    picture(main, name);
    for (QWidget *window : windows) {
        // isSheet() has to come first: it ensures the parent that the next test dereferences.
        if (window->isVisible() && isSheet(window) && window->parentWidget()->window() == main) {
            picture(window, name + QStringLiteral("-sheet.png"));
            break;
        }
    }
    // j counts hidden and skipped windows too, so the numbers in the file names can have gaps.
    for (qsizetype j = 0; j < windows.size(); ++j) {
        QWidget *window = windows.at(j);
        if (window != main && window->isVisible() && !isSheet(window) && !isPopup(window) && window->width() > 150)
            picture(window, name + QStringLiteral("-win%1.png").arg(j));
    }
    for (QWidget *window : windows) {
        if (window->isVisible() && isPopup(window)) {
            picture(window, name + QStringLiteral("-popover.png"));
            break;
        }
    }
    return written;
}

void start(const LaunchOptions &options, Settings &settings, std::function<void(int status)> end)
{
    if (!options.snapshot)
        return;
    if (!end)
        end = [](int status) { QCoreApplication::exit(status); };
    const QString name = *options.snapshot;
    if (options.dark)
        applyDark();
    // The steps belong to the run: once it ended, a step still due (the configuration after
    // a short delay's capture) never comes.
    QObject *run = new QObject(QCoreApplication::instance());
    // The settings are held by reference here and in the closing step, so the caller must keep
    // them alive until the end function is called.
    QTimer::singleShot(1500, run, [&settings] { configure(settings); });
    if (options.click) {
        const QPointF point = *options.click;
        // Seconds become whole milliseconds, with any fraction cut off.
        QTimer::singleShot(int(options.clickDelay() * 1000), run, [point, name] { click(point, name); });
    }
    // The capture waits for the probes the scenario started, so their runs end in the
    // pictures and their logs are written before the process ends.
    auto waited = std::make_shared<int>(0);
    auto finish = std::make_shared<std::function<void()>>();
    *finish = [name, &settings, end, waited, finish, run] {
        // Past the limit the capture goes ahead even if probes are still running.
        if (PerfProbe::runningProbes() > 0 && *waited < probeWaitLimitMs) {
            *waited += probePollMs;
            // The timer keeps its own copy of the function, so the closure that runs is not the
            // one stored in *finish and can clear that safely.
            QTimer::singleShot(probePollMs, run, *finish);
            return;
        }
        const QStringList written = capture(name, settings);
        // The text file may be written without any window to show, so it does not count towards
        // success.
        const bool pictured = std::any_of(written.begin(), written.end(),
                                          [](const QString &path) { return !path.endsWith(QLatin1String(".txt")); });
        debugTrace(QStringLiteral("snapshot: wrote ") + written.join(QStringLiteral(", ")));
        if (!pictured)
            qWarning().noquote() << QStringLiteral("snapshot: no window could be pictured for “%1”").arg(name);
        // The closure holds itself; let go of it before the process ends.
        const auto done = end;
        *finish = nullptr;
        // Deleting the context object cancels the timers still tied to it.
        run->deleteLater();
        done(pictured ? 0 : 1);
    };
    // A negative delay counts as 0, and the capture still waits for the event loop.
    QTimer::singleShot(int(std::max(0.0, options.snapshotDelay) * 1000), run, *finish);
}

} // namespace SnapshotHarness
