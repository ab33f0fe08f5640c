/*
 * Drives an ActivityWindow as a user would, by clicking, typing and selecting, and checks its
 * sections, labels, list model and pixels. windowOn() writes prepared entries to a file, opens a
 * log on it and shows a window that refers to that log and to a fake undo stack. New entries then
 * go in through the log, which the window follows by itself. Hooks stand in for the confirmation
 * dialog, the file manager and the existence checks, so that the tests can answer, count or delay
 * them.
 */
#include "fileops/ActivityWindow.h"
#include "fileops/FileOps.h"
#include "fileops/FileOpsUndo.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <mutex>

namespace {

// An undo stack of labels, newest last.
class FakeUndo : public ActivityUndo
{
public:
    QStringList stack;
    QStringList undone;

    QString undoTitle() const override
    {
        return stack.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + stack.last();
    }
    bool canUndo() const override { return !stack.isEmpty(); }
    void undo() override
    {
        // takeLast() needs a stack that isn't empty, so this relies on the window disabling its
        // button while canUndo() is false.
        undone.append(stack.takeLast());
        Q_EMIT changed();
    }
    void push(const QString &label)
    {
        stack.append(label);
        Q_EMIT changed();
    }
};

struct Seed
{
    QString kind;
    QString title;
    QString detail;
    QStringList paths;
    QDateTime date;
};

// Writes the entries (oldest first) as the log file.
void writeLog(const QString &file, const QList<Seed> &seeds)
{
    QByteArray contents;
    for (const Seed &seed : seeds) {
        ActivityEntry entry;
        entry.id = QUuid::createUuid();
        entry.date = seed.date;
        entry.kind = seed.kind;
        entry.title = seed.title;
        entry.detail = seed.detail;
        entry.paths = seed.paths;
        // Each entry gets its own newline, and the order of the seeds becomes the order of the
        // file. The log puts the last line on top.
        contents += entry.encode() + '\n';
    }
    QFile out(file);
    // A failed QVERIFY only leaves this helper; the test is marked as failed but its calling
    // function carries on.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(contents);
}

// In local time, because the window groups by the user's calendar day. todayAt(10, 0, 1) is ten
// o'clock yesterday.
QDateTime todayAt(int hour, int minute, int daysAgo = 0)
{
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute));
}

// Titles of the listed entries, top to bottom.
QStringList listedTitles(const ActivityWindow &window)
{
    QStringList titles;
    // Walks the sections rather than the list rows, so day headers aren't included.
    for (const ActivitySection &section : window.sections()) {
        for (const ActivityEntry &entry : section.entries)
            titles.append(entry.title);
    }
    return titles;
}

QStringList sectionTitles(const ActivityWindow &window)
{
    QStringList titles;
    for (const ActivitySection &section : window.sections())
        titles.append(section.title);
    return titles;
}

QString labelText(const ActivityWindow &window, const char *name)
{
    const auto *label = window.findChild<QLabel *>(QLatin1String(name));
    // A missing label gives a text that no test expects, so the comparison fails with a readable
    // message instead of crashing on a null pointer.
    return label ? label->text() : QStringLiteral("(missing)");
}

bool showsEmptyState(const ActivityWindow &window)
{
    const auto *stack = window.findChild<QStackedWidget *>();
    // The window switches between pages of a stack. Looking at the current page works even when
    // the window itself is hidden, where isVisible() would be false for everything in it.
    return stack && stack->currentWidget()->objectName() == QLatin1String("emptyState");
}

QAction *action(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        // Compares the whole text, so a changed menu label makes this return null. Callers
        // dereference the result directly or check it first.
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestActivityWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scopes_data();
    void scopes();
    void search_data();
    void search();
    void emptyLogShowsNothingYet();
    void listHoldsTheNewest2000();
    void entriesAreGroupedByDay();
    void undoFollowsTheStack();
    void undoOfARealRename();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void recordedEntryShowsOnTopAtOnce();
    void recordedEntryIsARowRangeNotAReset();
    void fullListDropsItsOldestRow();
    void scrollPositionStaysWhenAnEntryArrives();
    void typingFiltersOnceAfterAPause();
    void contextMenuChecksPathsOffTheMainThread();
    void contextMenuWithoutExistingPaths();
    void slowExistenceCheckDoesNotBlock();
    void copyTakesTheSelectedRow();
    void hiddenWindowCatchesUpWhenShown();
    void problemSymbolsAreRed();
    void snapshot();

private:
    QString file() const { return m_dir->filePath(QStringLiteral("activity.jsonl")); }
    // A log loaded from `seeds` and a window on it.
    std::unique_ptr<ActivityWindow> windowOn(const QList<Seed> &seeds);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ActivityLog> m_log;
    // One object serves all tests, so init() has to empty it; otherwise labels from one test would
    // enable the Undo button in the next.
    FakeUndo m_undo;
};

void TestActivityWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_undo.stack.clear();
    m_undo.undone.clear();
    // Labels such as "2,500 of 2,501 entries" and the long dates depend on the locale. Fixing it
    // makes the expected texts hold on a machine with other settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestActivityWindow::cleanup()
{
    // Each test's window is local and is gone by the time this runs. The log can therefore be
    // destroyed here without leaving a window that refers to it, and before init() deletes the
    // folder it writes to.
    m_log.reset();
}

std::unique_ptr<ActivityWindow> TestActivityWindow::windowOn(const QList<Seed> &seeds)
{
    // Written before the log is opened, so the entries count as stored history and are read from
    // disk, not recorded.
    writeLog(file(), seeds);
    m_log = std::make_unique<ActivityLog>(file());
    auto window = std::make_unique<ActivityWindow>(*m_log, &m_undo);
    window->show();
    // Showing loads the history, on the log's own thread.
    if (!QTest::qWaitFor([&] { return m_log->hasReadHistory(); }, 20000))
        qWarning("the log's history did not arrive");
    return window;
}

// Eight entries a minute apart, oldest first. The last has "Change" with a capital, which is not
// the change kind and so belongs to no scope but "all"; the workspace entry is also found only
// there.
const QList<Seed> &mixedKinds()
{
    static const QList<Seed> seeds = {
        {ActivityKind::change, QStringLiteral("Copy"), QString(), {}, todayAt(9, 0)},
        {ActivityKind::undo, QStringLiteral("Undo Rename"), QString(), {}, todayAt(9, 1)},
        {ActivityKind::error, QStringLiteral("Move failed"), QString(), {}, todayAt(9, 2)},
        {ActivityKind::transfer, QStringLiteral("Upload"), QString(), {}, todayAt(9, 3)},
        {ActivityKind::transferFailed, QStringLiteral("Download stopped"), QString(), {}, todayAt(9, 4)},
        {ActivityKind::remote, QStringLiteral("Connected to nas"), QString(), {}, todayAt(9, 5)},
        {ActivityKind::workspace, QStringLiteral("Saved workspace “Work”"), QString(), {}, todayAt(9, 6)},
        {QStringLiteral("Change"), QStringLiteral("Odd case"), QString(), {}, todayAt(9, 7)},
    };
    return seeds;
}

void TestActivityWindow::scopes_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("all") << QStringLiteral("all")
                         << QStringList{QStringLiteral("Odd case"), QStringLiteral("Saved workspace “Work”"),
                                        QStringLiteral("Connected to nas"), QStringLiteral("Download stopped"),
                                        QStringLiteral("Upload"), QStringLiteral("Move failed"),
                                        QStringLiteral("Undo Rename"), QStringLiteral("Copy")};
    // Undo entries count as changes, while "Odd case" stays out although its kind differs from the
    // change kind only by a capital letter.
    QTest::newRow("changes take undo, kinds exact") << QStringLiteral("changes") << QStringList{QStringLiteral("Undo Rename"), QStringLiteral("Copy")};
    QTest::newRow("transfers take failed ones") << QStringLiteral("transfers") << QStringList{QStringLiteral("Download stopped"), QStringLiteral("Upload")};
    QTest::newRow("servers") << QStringLiteral("remote") << QStringList{QStringLiteral("Connected to nas")};
    QTest::newRow("problems") << QStringLiteral("problems") << QStringList{QStringLiteral("Download stopped"), QStringLiteral("Move failed")};
    // "servers" is the name of a row above but not of a scope; that scope is called "remote". An
    // unknown name matches nothing instead of falling back to everything.
    QTest::newRow("unknown scope") << QStringLiteral("servers") << QStringList();
}

void TestActivityWindow::scopes()
{
    QFETCH(QString, scope);
    QFETCH(QStringList, titles);
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    QCOMPARE(window->scope(), QStringLiteral("all"));
    // Through the segment where there is one, as a person would.
    if (auto *button = window->findChild<QToolButton *>(QStringLiteral("scope-") + scope))
        button->click();
    else
        window->setScope(scope);
    QCOMPARE(window->scope(), scope);
    QCOMPARE(listedTitles(*window), titles);
    // The second number is the size of the whole log and stays at 8 whatever the scope hides.
    QCOMPARE(labelText(*window, "count"), QStringLiteral("%1 of 8 entries").arg(titles.size()));
    QCOMPARE(showsEmptyState(*window), titles.isEmpty());
}

void TestActivityWindow::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("title, other case") << QStringLiteral("RENAME") << QStringList{QStringLiteral("Rename")};
    QTest::newRow("detail") << QStringLiteral("desktop") << QStringList{QStringLiteral("Copy")};
    // The word appears only in the second path of the entry, so all its paths must be searched,
    // not just the first.
    QTest::newRow("only in a path, other case") << QStringLiteral("holiday") << QStringList{QStringLiteral("Move to Trash")};
    // All three entries have this kind, so searching the kind as well would list every one of
    // them.
    QTest::newRow("kind is not searched") << QStringLiteral("change") << QStringList();
    // With the space removed this would find "Copy". As typed, no title, detail or path contains a
    // space followed by that word.
    QTest::newRow("query not trimmed") << QStringLiteral(" Copy") << QStringList();
    QTest::newRow("no match") << QStringLiteral("zebra") << QStringList();
}

void TestActivityWindow::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    std::unique_ptr<ActivityWindow> window = windowOn({
        {ActivityKind::change, QStringLiteral("Copy"), QStringLiteral("to Desktop"), {QStringLiteral("/home/u/a.txt")}, todayAt(8, 0)},
        {ActivityKind::change, QStringLiteral("Rename"), QString(), {QStringLiteral("/home/u/b.txt")}, todayAt(8, 1)},
        {ActivityKind::change, QStringLiteral("Move to Trash"), QString(),
         {QStringLiteral("/home/u/x"), QStringLiteral("/home/u/Pictures/Holiday/c.jpg")}, todayAt(8, 2)},
    });
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("search")), query);
    // The filter is applied a moment after the last key, so the query has to be waited for. The
    // list is up to date once the query has changed.
    QTRY_COMPARE(window->query(), query);
    QCOMPARE(listedTitles(*window), titles);
    QCOMPARE(showsEmptyState(*window), titles.isEmpty());
    if (titles.isEmpty()) {
        // A failed search has its own text; a log without entries says "Nothing yet" instead, as
        // the next test checks.
        QCOMPARE(labelText(*window, "emptyTitle"), QStringLiteral("No matches"));
        QCOMPARE(labelText(*window, "emptyDescription"), QStringLiteral("Try a different word or filter."));
    }
}

void TestActivityWindow::emptyLogShowsNothingYet()
{
    std::unique_ptr<ActivityWindow> window = windowOn({});
    QVERIFY(showsEmptyState(*window));
    QCOMPARE(labelText(*window, "emptyTitle"), QStringLiteral("Nothing yet"));
    QCOMPARE(labelText(*window, "emptyDescription"),
             QStringLiteral("Every copy, move, rename, trash, transfer and undo Velto does shows up here, kept across launches."));
    QCOMPARE(labelText(*window, "count"), QStringLiteral("0 of 0 entries"));
    QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("clear"))->isEnabled());
}

void TestActivityWindow::listHoldsTheNewest2000()
{
    QList<Seed> seeds;
    // The entries cover 2,500 seconds from midnight, until 00:41:40, so all of them fall on one
    // day and share one header.
    const QDateTime start = todayAt(0, 0);
    for (int i = 0; i < 2500; ++i)
        seeds.append({ActivityKind::change, QStringLiteral("entry %1").arg(i), QString(), {}, start.addSecs(i)});
    seeds.append({ActivityKind::remote, QStringLiteral("Connected to host"), QString(), {}, start.addSecs(2500)});
    std::unique_ptr<ActivityWindow> window = windowOn(seeds);
    window->setScope(QStringLiteral("changes"));

    const QStringList titles = listedTitles(*window);
    // 2,500 entries match and the oldest 500 are left out, so the list goes from entry 2499 down
    // to entry 500.
    QCOMPARE(titles.size(), 2000);
    QCOMPARE(titles.first(), QStringLiteral("entry 2499"));
    QCOMPARE(titles.last(), QStringLiteral("entry 500"));
    QCOMPARE(window->findChild<QListView *>(QStringLiteral("list"))->model()->rowCount(), 2001); // one day header
    // Counts all matches, including the 500 that aren't listed. The remote entry is hidden by the
    // scope but still belongs to the total.
    QCOMPARE(labelText(*window, "count"), QStringLiteral("2,500 of 2,501 entries"));
}

void TestActivityWindow::entriesAreGroupedByDay()
{
    const QDate lastWeek = QDate::currentDate().addDays(-7);
    std::unique_ptr<ActivityWindow> window = windowOn({
        {ActivityKind::change, QStringLiteral("old"), QString(), {}, QDateTime(lastWeek, QTime(12, 0))},
        {ActivityKind::change, QStringLiteral("yesterday 1"), QString(), {}, todayAt(10, 0, 1)},
        {ActivityKind::change, QStringLiteral("yesterday 2"), QString(), {}, todayAt(23, 59, 1)},
        {ActivityKind::change, QStringLiteral("today"), QString(), {}, todayAt(0, 0)},
    });
    const QList<ActivitySection> sections = window->sections();
    QCOMPARE(sectionTitles(*window),
             (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QLocale().toString(lastWeek, QLocale::LongFormat)}));
    QCOMPARE(sections.at(1).entries.size(), 2);
    QCOMPARE(sections.at(1).entries.first().title, QStringLiteral("yesterday 2"));
    // Older days need the year in their title, since a day and month alone would be ambiguous in a
    // long history.
    QVERIFY(sections.at(2).title.contains(QString::number(lastWeek.year())));
}

void TestActivityWindow::undoFollowsTheStack()
{
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    auto *undo = window->findChild<QPushButton *>(QStringLiteral("undo"));
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QVERIFY(!undo->isEnabled());

    // Pushing only emits a signal, and the button is checked right after it, so the window must
    // react within the signal itself.
    m_undo.push(QStringLiteral("Copy"));
    m_undo.push(QStringLiteral("Rename “a”"));
    QCOMPARE(undo->text(), QStringLiteral("Undo Rename “a”"));
    QVERIFY(undo->isEnabled());

    // Another row selected: Undo still takes the newest group.
    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    // The last row is the oldest entry, as far as possible from the newest one that Undo has to
    // take.
    list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
    QVERIFY(window->selection().has_value());
    undo->click();
    QCOMPARE(m_undo.undone, QStringList{QStringLiteral("Rename “a”")});
    QCOMPARE(undo->text(), QStringLiteral("Undo Copy"));
    undo->click();
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QVERIFY(!undo->isEnabled());
}

void TestActivityWindow::undoOfARealRename()
{
    // A private engine writing to the window's log: the rename's label reaches the button,
    // and pressing it renames the file back even with an older row selected.
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    ActivityLog *log = m_log.get();
    FileOps ops([log](const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                      bool undoable) { log->record(kind, title, detail, paths, undoable); });
    FileOpsUndo undoSource(ops);
    // Replaces the fake stack. The button must take on the state of the new source immediately,
    // without waiting for its next change.
    window->setUndo(&undoSource);
    auto *undo = window->findChild<QPushButton *>(QStringLiteral("undo"));
    QVERIFY(!undo->isEnabled());

    const QString before = m_dir->filePath(QStringLiteral("draft.txt"));
    const QString after = m_dir->filePath(QStringLiteral("final.txt"));
    // Opening the temporary QFile creates an empty file, and its destruction at the end of the
    // statement closes it again.
    QVERIFY(QFile(before).open(QIODevice::WriteOnly));
    QFuture<OpOutcome> done = ops.run({FileOp::rename(before, QStringLiteral("final.txt"))}, QStringLiteral("Rename"));
    QTRY_VERIFY(done.isFinished());
    QVERIFY(QFile::exists(after));
    QCOMPARE(undo->text(), QStringLiteral("Undo Rename"));
    QVERIFY(undo->isEnabled());
    QCOMPARE(listedTitles(*window).first(), QStringLiteral("Rename"));

    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
    undo->click();
    QTRY_VERIFY(QFile::exists(before));
    QVERIFY(!QFile::exists(after));
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QVERIFY(!undo->isEnabled());
    // The file can be back before the undo has been logged and listed, so this is waited for as
    // well.
    QTRY_COMPARE(listedTitles(*window).first(), QStringLiteral("Undo Rename"));
    // The undo source and the engine are declared after the window and so are destroyed before it.
    // Detaching them here keeps the window from pointing at an object that is gone.
    window->setUndo(nullptr);
}

void TestActivityWindow::clearAsksFirst_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("cancel keeps the log") << false;
    QTest::newRow("clear empties it") << true;
}

void TestActivityWindow::clearAsksFirst()
{
    QFETCH(bool, answer);
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    m_undo.push(QStringLiteral("Copy"));
    QList<ActivityConfirmation> asked;
    ActivityWindowHooks hooks;
    // Takes the place of the dialog: it keeps the question for the checks below and answers at
    // once with the row's value. A real dialog would block the test.
    hooks.confirm = [&](const ActivityConfirmation &question) {
        asked.append(question);
        return answer;
    };
    window->setHooks(hooks);
    auto *clear = window->findChild<QPushButton *>(QStringLiteral("clear"));
    QVERIFY(clear->isEnabled());
    clear->click();

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().message, QStringLiteral("Clear the activity log?"));
    QCOMPARE(asked.first().informativeText,
             QStringLiteral("This only forgets the history. It doesn't change any files, and Undo keeps working."));
    QCOMPARE(asked.first().confirmButton, QStringLiteral("Clear"));
    QCOMPARE(asked.first().cancelButton, QStringLiteral("Cancel"));

    // Memory is emptied by the click itself, while the file is deleted later on the log's thread.
    // That is why the file check comes after the wait.
    QCOMPARE(m_log->entries().size(), answer ? 0 : 8);
    const QFuture<void> deleted = m_log->whenWritten();
    QTRY_VERIFY(deleted.isFinished());
    QCOMPARE(QFile::exists(file()), !answer);
    QCOMPARE(showsEmptyState(*window), answer);
    QCOMPARE(labelText(*window, "count"), answer ? QStringLiteral("0 of 0 entries") : QStringLiteral("8 of 8 entries"));
    QCOMPARE(clear->isEnabled(), !answer);
    if (answer)
        QCOMPARE(labelText(*window, "emptyTitle"), QStringLiteral("Nothing yet"));
    // The undo stack is separate from the log and must survive in both rows, as the confirmation
    // text promises.
    QCOMPARE(m_undo.stack, QStringList{QStringLiteral("Copy")});
}

void TestActivityWindow::recordedEntryShowsOnTopAtOnce()
{
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    m_log->record(ActivityKind::change, QStringLiteral("New Folder"));
    // Nothing runs the event loop between record() and this check, so the new row must be in place
    // when record() returns.
    QCOMPARE(listedTitles(*window).first(), QStringLiteral("New Folder"));
    QCOMPARE(window->sections().first().title, QStringLiteral("Today"));
    QCOMPARE(labelText(*window, "count"), QStringLiteral("9 of 9 entries"));
}

void TestActivityWindow::recordedEntryIsARowRangeNotAReset()
{
    std::unique_ptr<ActivityWindow> window = windowOn({
        {ActivityKind::change, QStringLiteral("Yesterday's"), QString(), {}, todayAt(9, 0, 1)},
    });
    QAbstractItemModel *model = window->findChild<QListView *>(QStringLiteral("list"))->model();
    // A reset would throw away the selection and the scroll position, so an arriving entry has to
    // be announced as inserted rows.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The first entry of today brings its day header; the next goes below that header.
    m_log->record(ActivityKind::change, QStringLiteral("first today"));
    m_log->record(ActivityKind::change, QStringLiteral("second today"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. The first entry adds rows
    // 0 to 1, header and entry together; the second adds row 1 alone, beneath the header.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
    QCOMPARE(sectionTitles(*window), (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday")}));
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0).data().toString());
    QCOMPARE(rows, (QStringList{"Today", "second today", "first today", "Yesterday", "Yesterday's"}));
    // An entry the scope hides is counted, not listed.
    window->setScope(QStringLiteral("problems"));
    // Changing the scope may rebuild the model, so the count starts afresh and covers only the
    // record() below.
    resets.clear();
    m_log->record(ActivityKind::change, QStringLiteral("hidden by the scope"));
    QCOMPARE(resets.count(), 0);
    // The four are yesterday's entry, the two from today and the hidden one. None of them is a
    // problem.
    QCOMPARE(labelText(*window, "count"), QStringLiteral("0 of 4 entries"));
}

void TestActivityWindow::fullListDropsItsOldestRow()
{
    QList<Seed> seeds;
    for (int i = 0; i < ActivityWindow::maxListed; ++i)
        seeds.append({ActivityKind::change, QStringLiteral("entry %1").arg(i), QString(), {}, todayAt(0, 0).addSecs(i)});
    std::unique_ptr<ActivityWindow> window = windowOn(seeds);
    QAbstractItemModel *model = window->findChild<QListView *>(QStringLiteral("list"))->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    m_log->record(ActivityKind::change, QStringLiteral("newest"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(removed.count(), 1);
    // The list was full, so one row goes in and one comes out: the number of rows stays at the
    // maximum plus one day header. "entry 0" is dropped, which leaves "entry 1" at the bottom.
    QCOMPARE(model->rowCount(), ActivityWindow::maxListed + 1);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("newest"));
    QCOMPARE(model->index(model->rowCount() - 1, 0).data().toString(), QStringLiteral("entry 1"));
    // The limit applies to the rows only; the log and the count keep the entry that is no longer
    // listed.
    QCOMPARE(labelText(*window, "count"), QStringLiteral("2,001 of 2,001 entries"));
}

void TestActivityWindow::scrollPositionStaysWhenAnEntryArrives()
{
    QList<Seed> seeds;
    for (int i = 0; i < 300; ++i)
        seeds.append({ActivityKind::change, QStringLiteral("entry %1").arg(i), QString(), {}, todayAt(0, 0).addSecs(i)});
    std::unique_ptr<ActivityWindow> window = windowOn(seeds);
    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    // Takes the row under a point just inside the top left corner of the viewport, that is, the
    // first one visible even if it is partly cut off.
    auto topTitle = [list] { return list->indexAt(QPoint(4, 4)).data().toString(); };

    // At the top, a new entry shows at the top.
    m_log->record(ActivityKind::change, QStringLiteral("while at the top"));
    // At the top the view must not be shifted to hold its old rows in place, or the new entry
    // would arrive out of sight.
    QCOMPARE(topTitle(), QStringLiteral("Today"));
    QCOMPARE(list->indexAt(QPoint(4, list->visualRect(list->model()->index(1, 0)).center().y())).data().toString(),
             QStringLiteral("while at the top"));

    // Scrolled down, the rows being read stay where they are.
    list->scrollTo(list->model()->index(150, 0), QAbstractItemView::PositionAtTop);
    const QString reading = topTitle();
    QVERIFY(reading.startsWith(QStringLiteral("entry ")));
    // The pixel position is compared as well as the title, because a row could remain the topmost
    // one and still jump by a few pixels.
    const int position = list->visualRect(list->indexAt(QPoint(4, 4))).top();
    m_log->record(ActivityKind::change, QStringLiteral("while reading"));
    QCOMPARE(topTitle(), reading);
    QCOMPARE(list->visualRect(list->indexAt(QPoint(4, 4))).top(), position);
}

void TestActivityWindow::typingFiltersOnceAfterAPause()
{
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    QAbstractItemModel *model = window->findChild<QListView *>(QStringLiteral("list"))->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("search")), QStringLiteral("Upl"));
    // keyClicks sends the three keys without a pause, so the delay has not run out yet. Filtering
    // on each key would show up as three resets.
    QCOMPARE(resets.count(), 0); // still typing
    QTRY_COMPARE(window->query(), QStringLiteral("Upl"));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(listedTitles(*window), QStringList{QStringLiteral("Upload")});
    QCOMPARE(labelText(*window, "count"), QStringLiteral("1 of 8 entries"));
}

void TestActivityWindow::contextMenuChecksPathsOffTheMainThread()
{
    const QString present = m_dir->filePath(QStringLiteral("present.txt"));
    QFile(present).open(QIODevice::WriteOnly);
    const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));
    std::unique_ptr<ActivityWindow> window = windowOn({});

    // The existence hook runs on other threads, so the list it appends to needs a lock both there
    // and where the test reads it.
    std::mutex mutex;
    QList<QThread *> threads;
    QStringList shownInVelto;
    QList<QStringList> shownInFolder;
    ActivityWindowHooks hooks;
    hooks.showInVelto = [&](const QString &path) { shownInVelto.append(path); };
    hooks.showInFolder = [&](const QStringList &paths) { shownInFolder.append(paths); };
    hooks.exists = [&](const QString &path) {
        std::lock_guard lock(mutex);
        threads.append(QThread::currentThread());
        return QFile::exists(path);
    };
    window->setHooks(hooks);

    ActivityEntry entry;
    entry.kind = ActivityKind::change;
    entry.title = QStringLiteral("Copy");
    entry.paths = {missing, present};
    std::unique_ptr<QMenu> menu = window->contextMenu(entry);
    QCOMPARE(menu->actions().size(), 3);
    QAction *velto = action(*menu, QStringLiteral("Show in Velto"));
    QAction *folder = action(*menu, QStringLiteral("Show in Folder"));
    QAction *copy = action(*menu, QStringLiteral("Copy Paths"));
    QVERIFY(velto && folder && copy);
    QVERIFY(copy->isEnabled());
    // The two Show entries start disabled and are enabled when the answers arrive. Both must
    // change together, as the next line checks the other one without waiting.
    QTRY_VERIFY(velto->isEnabled());
    QVERIFY(folder->isEnabled());
    {
        std::lock_guard lock(mutex);
        // Two paths, one check each: the results are reused when an action is triggered instead of
        // asking the file system again on the main thread.
        QCOMPARE(threads.size(), 2);
        for (QThread *thread : threads)
            QVERIFY(thread != QThread::currentThread());
    }

    velto->trigger();
    // The missing path is listed first but can't be shown, so the first existing one is used.
    QCOMPARE(shownInVelto, QStringList{present});
    folder->trigger();
    QCOMPARE(shownInFolder, QList<QStringList>{QStringList{present}});
    copy->trigger();
    // Copying includes missing paths too, one per line, since their text is useful even when the
    // files are gone.
    QCOMPARE(QGuiApplication::clipboard()->text(), missing + QLatin1Char('\n') + present);
}

void TestActivityWindow::contextMenuWithoutExistingPaths()
{
    std::unique_ptr<ActivityWindow> window = windowOn({});
    // Atomic because the hook counts on another thread while the test reads the value here.
    QAtomicInt checked = 0;
    ActivityWindowHooks hooks;
    hooks.exists = [&](const QString &) {
        checked.fetchAndAddOrdered(1);
        return false;
    };
    window->setHooks(hooks);
    ActivityEntry entry;
    entry.paths = {QStringLiteral("/nowhere/a"), QStringLiteral("/nowhere/b")};
    std::unique_ptr<QMenu> menu = window->contextMenu(entry);
    // The Show entries are disabled before the check and stay so after it, which makes them no
    // sign of progress. This property tells that the answers have been dealt with.
    QTRY_VERIFY(menu->property("pathsChecked").toBool());
    QCOMPARE(checked.loadAcquire(), 2);
    QVERIFY(!action(*menu, QStringLiteral("Show in Velto"))->isEnabled());
    QVERIFY(!action(*menu, QStringLiteral("Show in Folder"))->isEnabled());
    QVERIFY(action(*menu, QStringLiteral("Copy Paths"))->isEnabled());
    action(*menu, QStringLiteral("Copy Paths"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/nowhere/a\n/nowhere/b"));

    ActivityEntry noPaths;
    std::unique_ptr<QMenu> bare = window->contextMenu(noPaths);
    QVERIFY(!action(*bare, QStringLiteral("Copy Paths"))->isEnabled());
}

void TestActivityWindow::copyTakesTheSelectedRow()
{
    std::unique_ptr<ActivityWindow> window = windowOn({
        {ActivityKind::error, QStringLiteral("Copy failed"), QStringLiteral("a.txt: Permission denied"), {}, todayAt(7, 0)},
    });
    // Keys reach only the active window. Sent to an inactive one, Ctrl+C is no shortcut and
    // falls to the list's own copy, of the title alone.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0)); // row 0 is the day header
    QTest::keySequence(list, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Copy failed\na.txt: Permission denied"));
}

void TestActivityWindow::hiddenWindowCatchesUpWhenShown()
{
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    // Hidden before the entry arrives, so the window may put off its update. Once show() returns
    // it must have caught up, since the checks that follow don't wait.
    window->hide();
    m_log->record(ActivityKind::change, QStringLiteral("while hidden"));
    window->show();
    QCOMPARE(labelText(*window, "count"), QStringLiteral("9 of 9 entries"));
    QCOMPARE(window->findChild<QListView *>(QStringLiteral("list"))->model()->index(1, 0).data().toString(),
             QStringLiteral("while hidden"));
}

void TestActivityWindow::slowExistenceCheckDoesNotBlock()
{
    // A path on a dead mount: the check hangs until released. The menu is there at once.
    std::unique_ptr<ActivityWindow> window = windowOn({});
    // Starts without permits, so each check blocks until the test releases one. It is shared so
    // that a check still running after the test has ended keeps the semaphore alive.
    auto gate = std::make_shared<QSemaphore>();
    ActivityWindowHooks hooks;
    hooks.exists = [gate](const QString &) {
        gate->acquire();
        return true;
    };
    window->setHooks(hooks);
    ActivityEntry entry;
    entry.paths = {QStringLiteral("/mnt/dead/file")};
    std::unique_ptr<QMenu> menu = window->contextMenu(entry);
    // Reaching this line at all shows that building the menu didn't wait for the check.
    QVERIFY(!action(*menu, QStringLiteral("Show in Velto"))->isEnabled());
    // Closing the menu before the answer comes must not touch the deleted actions.
    menu.reset();
    gate->release();

    std::unique_ptr<QMenu> again = window->contextMenu(entry);
    // There are two checks and two releases. Whichever check takes which permit, both can finish,
    // so the second menu gets its answer.
    gate->release();
    QTRY_VERIFY(action(*again, QStringLiteral("Show in Velto"))->isEnabled());
}

void TestActivityWindow::problemSymbolsAreRed()
{
    std::unique_ptr<ActivityWindow> window = windowOn(mixedKinds());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    // Grabs only the viewport, so the pixels line up with visualRect(), which is given in viewport
    // coordinates.
    const QImage image = list->viewport()->grab().toImage();
    const auto *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString title = model->index(row, 0).data().toString();
        if (title == QLatin1String("Today"))
            continue;
        // The symbol column of the row.
        const QRect rect = list->visualRect(model->index(row, 0));
        int red = 0;
        int inked = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x < rect.left() + 40; ++x) {
                // The image is in device pixels while the row rectangle is in logical ones. At a
                // ratio of 2, logical x = 10 is pixel 20.
                const QColor c = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                // Nearly white pixels are background and are left out, so the shares below refer
                // to the drawn symbol alone.
                if (c.lightness() > 235)
                    continue;
                ++inked;
                // Red must exceed both other channels clearly: (200, 50, 60) differs by 140 and
                // counts, a grey (90, 90, 90) differs by 0 and doesn't.
                if (c.red() - std::max(c.green(), c.blue()) > 60)
                    ++red;
            }
        }
        const bool problem = title == QLatin1String("Move failed") || title == QLatin1String("Download stopped");
        // An empty symbol column would have no red pixel and pass as an ordinary row, so some ink
        // is required first.
        QVERIFY2(inked > 10, qPrintable(title));
        // Blended edges may fall below the threshold, so more than half is enough for a problem
        // row. Other rows may not have a single red pixel.
        QVERIFY2(problem ? red > inked / 2 : red == 0, qPrintable(QStringLiteral("%1: %2 of %3").arg(title).arg(red).arg(inked)));
    }
}

void TestActivityWindow::snapshot()
{
    // A dozen entries of several kinds over three days, grabbed to PNG. Set
    // VELTO_ACTIVITY_SNAPSHOT to a file name to keep the picture.
    const QDateTime lastWeek(QDate::currentDate().addDays(-6), QTime(16, 40));
    std::unique_ptr<ActivityWindow> window = windowOn({
        {ActivityKind::change, QStringLiteral("Compress"), QStringLiteral("3 items → Archive.zip"), {QStringLiteral("/home/u/Archive.zip")}, lastWeek},
        {ActivityKind::transfer, QStringLiteral("Upload to nas"), QStringLiteral("12 items, 48.2 MB"), {}, lastWeek.addSecs(600)},
        {ActivityKind::change, QStringLiteral("New Folder"), QString(), {QStringLiteral("/home/u/untitled folder")}, todayAt(9, 12, 1)},
        {ActivityKind::change, QStringLiteral("Rename"), QStringLiteral("“IMG_2041.jpg” → “Beach.jpg”"), {}, todayAt(10, 5, 1)},
        {ActivityKind::remote, QStringLiteral("Connected to nas.local"), QStringLiteral("home folder"), {}, todayAt(11, 30, 1)},
        {ActivityKind::transferFailed, QStringLiteral("Download from nas"), QStringLiteral("Stopped"), {}, todayAt(15, 2, 1)},
        {ActivityKind::change, QStringLiteral("Move"), QStringLiteral("Moved 4 items to “Projects”"), {QStringLiteral("/home/u/Projects")}, todayAt(8, 15)},
        {ActivityKind::change, QStringLiteral("Set Tags"), QStringLiteral("Red on 2 items"), {}, todayAt(8, 40)},
        {ActivityKind::error, QStringLiteral("Copy failed"),
         QStringLiteral("report.pdf: Permission denied\nnotes.txt: No space left on device\nphoto.jpg: Permission denied\n"
                        "a.txt: Permission denied\nb.txt: Permission denied"),
         {}, todayAt(9, 3)},
        {ActivityKind::change, QStringLiteral("Move to Trash"), QStringLiteral("2 items"), {}, todayAt(9, 50)},
        {ActivityKind::undo, QStringLiteral("Undo Move to Trash"), QString(), {}, todayAt(9, 51)},
        {ActivityKind::mail, QStringLiteral("Brought over 2 mail sign-ins from Dorvane"), QString(), {}, todayAt(10, 20)},
    });
    m_undo.push(QStringLiteral("Move"));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *list = window->findChild<QListView *>(QStringLiteral("list"));
    // Row 0 is the header of today and row 1 the newest entry, so this selects "Undo Move to
    // Trash", and the picture shows a selected row.
    list->setCurrentIndex(list->model()->index(2, 0));

    const QImage image = window->grab().toImage();
    // These are the window's default dimensions in pixels, so the comparison holds at a device
    // pixel ratio of 1.
    QCOMPARE(image.size(), QSize(760, 520));
    const QString target = qEnvironmentVariable("VELTO_ACTIVITY_SNAPSHOT", m_dir->filePath(QStringLiteral("activity.png")));
    QVERIFY(image.save(target));

    window->resize(window->minimumSize());
    const QImage small = window->grab().toImage();
    QCOMPARE(small.size(), QSize(560, 380));
    // The other pictures take their names from the first: "activity.png" leads to
    // "activity-small.png" and "activity-empty.png". A chosen name must contain ".png", or all
    // three would be saved to the same file.
    QVERIFY(small.save(QString(target).replace(QStringLiteral(".png"), QStringLiteral("-small.png"))));

    // Set through the method instead of typed, so the empty state can be grabbed on the next line
    // without waiting for the typing delay.
    window->setQuery(QStringLiteral("zebra"));
    const QString emptyTarget = QString(target).replace(QStringLiteral(".png"), QStringLiteral("-empty.png"));
    QVERIFY(window->grab().toImage().save(emptyTarget));
}

// Widgets, the clipboard and grabbing need a full QApplication and a platform plugin, unlike the
// tests of the log alone.
QTEST_MAIN(TestActivityWindow)
#include "tst_activitywindow.moc"
