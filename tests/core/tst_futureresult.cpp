// A late result reaches its receiver only while the receiver lives: one that comes after the
// receiver is gone is dropped, without a crash and without an assert in a debug build, and
// the answer handed on ends cancelled.
#include "core/FutureResult.h"

#include <QFutureWatcher>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QThread>
#include <QtConcurrentRun>
#include <QPromise>

#include <memory>

namespace {

// When the receiver is destroyed: never, while the worker still runs, or once the result is
// in but its delivery still waits in the event queue.
enum class Receiver { lives, goneWhileWorking, goneWithTheResultOnItsWay };
enum class Ending { result, cancelled, noResult };

} // namespace

class TestFutureResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lateResult_data();
    void lateResult();
    void handsOnTheHandlersAnswer();
};

void TestFutureResult::lateResult_data()
{
    QTest::addColumn<Receiver>("receiver");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("receiver lives, result: delivered") << Receiver::lives << Ending::result << true;
    QTest::newRow("receiver lives, work cancelled: dropped") << Receiver::lives << Ending::cancelled << false;
    QTest::newRow("receiver lives, work ends without a result: dropped") << Receiver::lives << Ending::noResult << false;
    QTest::newRow("receiver gone while the work runs: dropped") << Receiver::goneWhileWorking << Ending::result << false;
    QTest::newRow("receiver gone, work cancelled: dropped") << Receiver::goneWhileWorking << Ending::cancelled << false;
    QTest::newRow("receiver gone with the result on its way: dropped")
        << Receiver::goneWithTheResultOnItsWay << Ending::result << false;
}

void TestFutureResult::lateResult()
{
    QFETCH(Receiver, receiver);
    QFETCH(Ending, ending);
    QFETCH(bool, delivered);

    QThreadPool pool;
    auto gate = std::make_shared<QSemaphore>();
    const bool answers = ending != Ending::noResult;
    QFuture<int> work = QtConcurrent::run(&pool, [gate, answers](QPromise<int> &promise) {
        gate->acquire();
        if (answers)
            promise.addResult(42);
    });

    auto owner = std::make_unique<QObject>();
    int calls = 0;
    int got = 0;
    QThread *calledOn = nullptr;
    QFuture<int> handedOn = onFutureResult(owner.get(), work, [&](int value) {
        ++calls;
        got = value;
        calledOn = QThread::currentThread();
        return value + 1;
    });
    // Watching the same future, set up after the receiver's watcher: its finished signal is
    // posted after the receiver's, so once it has come the receiver's has been handled.
    QFutureWatcher<int> witness;
    QSignalSpy witnessed(&witness, &QFutureWatcherBase::finished);
    witness.setFuture(work);

    if (ending == Ending::cancelled)
        work.cancel();
    if (receiver == Receiver::goneWhileWorking)
        owner.reset();
    gate->release();
    pool.waitForDone();
    if (receiver == Receiver::goneWithTheResultOnItsWay)
        owner.reset();
    QVERIFY(witnessed.wait(20'000));

    QCOMPARE(calls, delivered ? 1 : 0);
    QVERIFY(handedOn.isFinished());
    if (delivered) {
        QCOMPARE(got, 42);
        QCOMPARE(calledOn, QThread::currentThread());
        QCOMPARE(handedOn.result(), 43);
    } else {
        QVERIFY(handedOn.isCanceled());
        QCOMPARE(handedOn.resultCount(), 0);
    }
}

// The answer handed on can itself be received later, and a handler without an answer
// still ends the handed-on future.
void TestFutureResult::handsOnTheHandlersAnswer()
{
    QObject owner;
    QPromise<QString> promise;
    promise.start();
    QStringList seen;
    QFuture<int> length = onFutureResult(&owner, promise.future(), [&seen](const QString &text) {
        seen.append(text);
        return int(text.size());
    });
    QFuture<void> done = onFutureResult(&owner, length, [&seen](int size) { seen.append(QString::number(size)); });
    promise.addResult(QStringLiteral("four"));
    promise.finish();
    QTRY_VERIFY(done.isFinished());
    QCOMPARE(seen, QStringList({QStringLiteral("four"), QStringLiteral("4")}));
    QVERIFY(!done.isCanceled());
}

QTEST_GUILESS_MAIN(TestFutureResult)
#include "tst_futureresult.moc"
