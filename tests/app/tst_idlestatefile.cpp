// The state file the real-display scripts wait on: written once the event loop waits and the
// work pools are drained, with the keys and clicks handled so far and the field that has the keyboard;
// never written as idle while a pool still works, and off without its variable.
#include "app/IdleStateFile.h"
#include "core/WorkPools.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

QString stateFileText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs an event loop that blocks between events, as the program's does (QTest's waits only
// poll, so the loop never counts as idle there), until the file's text satisfies `done`.
bool waitForStateText(const QString &file, const std::function<bool(const QString &)> &done)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done(stateFileText(file));
        if (held || clock.elapsed() > 20000)
            loop.quit();
    });
    clock.start();
    poll.start(20);
    loop.exec();
    return held;
}

bool startsWith(const QString &file, const QString &start)
{
    return waitForStateText(file, [&start](const QString &text) { return text.startsWith(start); });
}

} // namespace

class TestIdleStateFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnlyWithTheVariable();
    void countsKeysAndShowsTheField();
    void waitsForBusyPools();
};

void TestIdleStateFile::startsOnlyWithTheVariable()
{
    QTemporaryDir dir;
    QObject parent;
    qunsetenv("VELTO_E2E_STATE");
    QVERIFY(!IdleStateFile::startFromEnvironment(&parent));
    qputenv("VELTO_E2E_STATE", dir.filePath(QStringLiteral("state")).toUtf8());
    QVERIFY(IdleStateFile::startFromEnvironment(&parent));
    qunsetenv("VELTO_E2E_STATE");
    QVERIFY(startsWith(dir.filePath(QStringLiteral("state")), QStringLiteral("input=0\nwindows=0 ")));
}

void TestIdleStateFile::countsKeysAndShowsTheField()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state"));
    IdleStateFile state(file, nullptr);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Notes"));
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(waitForStateText(file, [](const QString &text) { return text.contains(QStringLiteral("focus=QLineEdit text=\"\"")); }));

    QTest::keyClicks(field, QStringLiteral("ab"));
    // Keys count as X reports their releases (QTest's keys never pass through X); a click
    // counts where it reaches the window.
    for (const quint8 type : {quint8(2), quint8(3), quint8(3 | 0x80), quint8(4)}) {
        quint8 event[32] = {type};
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", event, &result);
    }
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(startsWith(file, QStringLiteral("input=3\n")));
    const QString text = stateFileText(file);
    QVERIFY2(text.contains(QStringLiteral("focus=QLineEdit text=\"ab\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("windows=1 active=\"Notes\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("popup=-")), qPrintable(text));
}

void TestIdleStateFile::waitsForBusyPools()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state"));
    IdleStateFile state(file, nullptr);
    QWidget window;
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(startsWith(file, QStringLiteral("input=0\n")));

    QThreadPool pool;
    addWorkPool(&pool);
    QSemaphore go;
    pool.start([&go] { go.acquire(); });
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    // While the task holds the pool, the key is handled but the file waits, until it is
    // written anyway as busy.
    QStringList seen;
    QVERIFY(waitForStateText(file, [&seen](const QString &text) {
        seen.append(text);
        return text.contains(QStringLiteral("workers=busy"));
    }));
    for (const QString &text : std::as_const(seen)) {
        if (text.startsWith(QStringLiteral("input=1\n")))
            QVERIFY2(text.contains(QStringLiteral("workers=busy")), qPrintable(text));
    }
    go.release();
    QVERIFY(waitForStateText(file, [](const QString &text) {
        return text.startsWith(QStringLiteral("input=1\n")) && !text.contains(QStringLiteral("workers"));
    }));
    pool.waitForDone();
}

QTEST_MAIN(TestIdleStateFile)
#include "tst_idlestatefile.moc"
