#pragma once

// A browser window over a private folder with fake hand-offs and recording agents, for the
// tests of the window's parts. Main thread; offscreen.

#include "../browser/BrowserTestSupport.h"

#include "views/FileListView.h"
#include "window/BrowserContent.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"
#include "window/ContentArea.h"
#include "window/PaneColumn.h"
#include "browser/PaneModel.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

// A menu's entries by their texts, "-" for a separator.
inline QStringList actionTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

struct WindowFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    int beeps = 0;
    QList<std::shared_ptr<TransferJob>> jobs;
    QStringList recentQueries;
    QList<FakeAgent *> agents;
    // Stands in for the search tool when set.
    std::function<QFuture<QStringList>(const QString &query, const QString &folder, int limit)> searchFiles;
    QPointer<BrowserWindow> window;

    // Files (empty) and folders (names ending in "/") made under the root before the window.
    explicit WindowFixture(const QStringList &entries = {})
    {
        for (const QString &entry : entries) {
            if (entry.endsWith(QLatin1Char('/')))
                QDir(root.path()).mkpath(entry);
            else
                touch(root.filePath(entry));
        }
        offs->beep = [this] { ++beeps; };
        offs->enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(job); };
        offs->rememberRecentQuery = [this](const QString &query) { recentQueries.append(query); };
    }
    ~WindowFixture() { delete window.data(); }

    BrowserServices services()
    {
        BrowserServices made = pane.services(false);
        made.handOffs = offs;
        if (searchFiles)
            made.searchFiles = searchFiles;
        made.makeAgent = [this](AgentMode mode) {
            auto agent = std::make_unique<FakeAgent>(mode);
            agents.append(agent.get());
            return agent;
        };
        return made;
    }
    QString at(const QString &relative) const { return root.filePath(relative); }

    // Opens the window on the root, shown and active, with the listing in.
    [[nodiscard]] bool open()
    {
        window = new BrowserWindow(services());
        window->openTab(BrowserWindowRequest::forFolder(root.path()));
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        BrowserState *state = &tab().state();
        return QTest::qWaitFor([state] { return !state->loading() && !state->allItems().isEmpty(); });
    }
    BrowserTab &tab() const { return *window->currentTab(); }
    BrowserState &state() const { return tab().state(); }
    FakeAgent &chat() const { return static_cast<FakeAgent &>(state().agent()); }
    // A second pane on `folder`, listed.
    [[nodiscard]] BrowserState *addSecondPane(const QString &folder)
    {
        auto *other = new BrowserState(folder, services());
        tab().panes().setOther(other);
        if (!QTest::qWaitFor([other] { return !other->loading(); }))
            return nullptr;
        return other;
    }
};
