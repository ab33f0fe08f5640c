#include "app/FolderHandOver.h"

#include "app/LeftOutNote.h"
#include "shell/VeltoApp.h"
#include "core/DebugTrace.h"
#include "core/FutureResult.h"
#include "core/FileFacts.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QSet>
#include <QtConcurrentRun>

#include <sys/stat.h>

namespace {

// The top-level window of the tab used last, when it is on screen.
BrowserWindow *visibleLastKeyWindow()
{
    auto *tab = qobject_cast<BrowserTab *>(VeltoApp::shared().lastKeyBrowserWindow());
    BrowserWindow *window = tab ? qobject_cast<BrowserWindow *>(tab->window()) : nullptr;
    if (!window || !window->isVisible() || window->isMinimized() || !window->currentTab())
        return nullptr;
    return window;
}

} // namespace

FolderHandOver::FolderHandOver(NewWindow newWindow, QObject *parent)
    : QObject(parent)
    , m_newWindow(std::move(newWindow))
{
}

FolderHandOver::~FolderHandOver()
{
    // The workers only read the disk; their answers are simply not waited for.
}

QList<FolderHandOver::PathFacts> FolderHandOver::readFacts(const QStringList &paths)
{
    QList<PathFacts> facts;
    for (const QString &path : paths) {
        PathFacts fact{path};
        if (path.startsWith(QLatin1Char('/'))) {
            fact.path = standardizedPath(path);
            const QByteArray name = FileNames::toKernel(fact.path);
            struct stat st;
            fact.exists = ::lstat(name.constData(), &st) == 0;
            // A link to a folder is browsed as that folder.
            fact.folder = fact.exists && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode)
                          && !isPackageName(itemName(fact.path));
        }
        facts.append(fact);
    }
    return facts;
}

FolderHandOver::Plan FolderHandOver::plan(const QList<PathFacts> &facts, bool reveal)
{
    Plan plan;
    QSet<QString> parents;
    // Whether `path` may still be shown; counted as left out when not.
    const auto take = [&plan](QStringList &into, const QString &path) {
        if (plan.folders.size() + plan.files.size() >= OpeningLimits::itemsPerHandOver)
            ++plan.beyondLimit;
        else
            into.append(path);
    };
    for (const PathFacts &fact : facts) {
        if (!fact.exists) {
            plan.missing.append(fact.path);
        } else if (fact.folder && !reveal) {
            take(plan.folders, fact.path);
        } else if (fact.path != QLatin1String("/")) {
            const QString parent = parentFolder(fact.path);
            if (!parents.contains(parent)) {
                parents.insert(parent);
                take(plan.files, fact.path);
            }
        } else {
            take(plan.folders, fact.path); // the root has no folder to be shown in
        }
    }
    return plan;
}

void FolderHandOver::openPaths(const QStringList &paths)
{
    enqueue(paths, false);
}

void FolderHandOver::revealPaths(const QStringList &paths)
{
    enqueue(paths, true);
}

void FolderHandOver::enqueue(const QStringList &paths, bool reveal)
{
    QFuture<QList<PathFacts>> facts = QtConcurrent::run([paths] { return readFacts(paths); });
    m_queue.push_back({facts, reveal});
    // The answer comes from the event loop, also when the worker was done before this line:
    // the caller returns before any window changes.
    onFutureResult(this, facts, [this](const QList<PathFacts> &) { drain(); });
}

void FolderHandOver::drain()
{
    // An earlier hand-over still being checked holds back the later ones.
    while (!m_queue.empty() && m_queue.front().facts.isFinished()) {
        const Pending pending = m_queue.front();
        m_queue.pop_front();
        apply(plan(pending.facts.result(), pending.reveal));
    }
}

void FolderHandOver::apply(const Plan &plan)
{
    VeltoApp &app = VeltoApp::shared();
    for (const QString &path : plan.missing)
        debugTrace(QStringLiteral("hand-over: nothing at %1, left out").arg(path));
    if (plan.folders.isEmpty() && plan.files.isEmpty() && !plan.missing.isEmpty()) {
        Q_EMIT applied(0);
        return;
    }

    BrowserWindow *window = visibleLastKeyWindow();
    QStringList folders = plan.folders;
    if (window && !folders.isEmpty())
        Q_EMIT app.veltoOpenFolder(folders.takeFirst(), window->currentTab(), {});
    BrowserTab *last = nullptr;
    for (const QString &folder : std::as_const(folders)) {
        if (window) {
            last = window->openTab(BrowserWindowRequest::forFolder(folder), false);
        } else {
            app.appendPendingFolder(folder);
            window = m_newWindow ? m_newWindow() : nullptr;
        }
    }
    // Only the tab shown is built; the others wait until they are chosen.
    if (window && last)
        window->setCurrentIndex(window->tabs().indexOf(last));
    for (const QString &file : plan.files) {
        const QString folder = parentFolder(file);
        if (window) {
            Q_EMIT app.veltoOpenFolder(folder, window->currentTab(), file);
        } else {
            app.appendPendingFolder(folder);
            app.setPendingSelection(folder, file);
            window = m_newWindow ? m_newWindow() : nullptr;
        }
    }
    if (!window && plan.folders.isEmpty() && plan.files.isEmpty() && m_newWindow)
        window = m_newWindow(); // nothing handed over: a window all the same
    if (window) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    }
    debugTrace(QStringLiteral("hand-over: %1 folder(s), %2 file(s) shown").arg(plan.folders.size()).arg(plan.files.size()));
    const int shown = int(plan.folders.size() + plan.files.size());
    if (plan.beyondLimit > 0) {
        const QString sentence = OpeningLimits::handOverLeftOut(shown, shown + plan.beyondLimit);
        OpeningLimits::showNote(window, sentence);
        Q_EMIT leftOut(sentence);
    }
    Q_EMIT applied(shown);
}
