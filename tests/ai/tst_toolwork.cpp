// The assistant's readers and walks never keep a thread: stopping a run ends its tools' work,
// and a read that hangs in the kernel frees its thread when its time is up. Opens are held
// at exact points with a FileGate, so nothing here depends on timing.
#include "AgentConversation.h"
#include "FileGate.h"
#include "ReadingFixtures.h"
#include "TestSupport.h"

#include "ai/ContentExtractor.h"
#include "core/BoundedWork.h"

#include <QTest>
#include <QThreadPool>

using Reply = ChatServer::Reply;
using namespace ReadingFixtures;

class TestToolWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stopEndsTheToolsWork_data();
    void stopEndsTheToolsWork();
    void aHangingReadFreesTheExtractorsThread();

private:
    QString at(const QString &relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

void TestToolWork::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The way to "inner" leads through "gate": a walk that passes the gate opens "inner" next.
    QVERIFY(QDir().mkpath(at("tree/a/gate/inner")));
    for (int i = 0; i < 50; ++i)
        writeFile(at(QStringLiteral("tree/b/file-%1.txt").arg(i)), "words");
    writeFile(at("tree/a/gate/inner/target-note.txt"), "needle");
    // A scan: its text is recognised after a second opening of the file.
    QVERIFY(writeImageOnlyPdf(at("tree/report.pdf"), {selfTestTextImage(QStringLiteral("FIGURES 2026"))}));
    writeFile(at("plain.txt"), "plain words");
    writeFile(at("stuck-1.txt"), "never read");
    writeFile(at("stuck-2.txt"), "never read");
}

void TestToolWork::stopEndsTheToolsWork_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("guarded"); // held when the tool gets there
    QTest::addColumn<QString>("beyond");  // opened next only by work that goes on after Stop
    const QString tree = at("tree");
    QTest::newRow("folder_stats") << "folder_stats" << QJsonObject{{"path", tree}} << "tree/a/gate" << "tree/a/gate/inner";
    QTest::newRow("find_by_name") << "find_by_name" << QJsonObject{{"name", "target note"}, {"scope", tree}}
                                  << "tree/a/gate" << "tree/a/gate/inner";
    QTest::newRow("search_files") << "search_files" << QJsonObject{{"query", "needle"}, {"scope", tree}}
                                  << "tree/a/gate" << "tree/a/gate/inner";
    // The extractor opens the file once to judge it, and once more to recognise the scan in it.
    QTest::newRow("read_file") << "read_file" << QJsonObject{{"path", QString(tree + "/report.pdf")}} << "tree/report.pdf"
                               << "tree/report.pdf";
}

void TestToolWork::stopEndsTheToolsWork()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, guarded);
    QFETCH(QString, beyond);
    FileGate gate;
    if (!gate.isAvailable())
        QSKIP(qPrintable(gate.unavailableReason()));
    QVERIFY(gate.guard(at(guarded)));
    if (beyond != guarded)
        QVERIFY(gate.guard(at(beyond)));

    Conversation c;
    c.server.enqueue({Reply::toolCalls({call("w1", tool, arguments)}), Reply::text("never asked for")});
    c.agent->send("look");
    // The tool's work waits inside the open of the guarded item.
    QVERIFY(gate.waitForHeld(1));
    QCOMPARE(gate.seen(), QStringList(at(guarded)));
    c.agent->stop();
    const QList<ChatEntry> stopped = c.agent->transcript();
    QCOMPARE(stopped.last().text, QString("Stopped."));

    gate.openFully();
    // The work ends and its threads are free again; meanwhile every open is still counted.
    QVERIFY(QTest::qWaitFor([&] {
        gate.seen();
        return QThreadPool::globalInstance()->activeThreadCount() == 0 && ContentExtractor::pool().activeThreadCount() == 0
            && boundedWorkPool().activeThreadCount() == 0;
    }, 60000));
    waitForPendingWork();
    // A walk went no further than the gate; a read opened its file no second time.
    QCOMPARE(gate.seen(), QStringList(at(guarded)));
    // Nothing late reached the conversation.
    QCOMPARE(c.agent->transcript().size(), stopped.size());
    QCOMPARE(c.roles(), (QStringList{"user", "assistant"}));
    QCOMPARE(c.server.requestCount(), 1);
    QVERIFY(!c.agent->isRunning());
    QVERIFY(!c.agent->status());
}

void TestToolWork::aHangingReadFreesTheExtractorsThread()
{
    FileGate gate;
    if (!gate.isAvailable())
        QSKIP(qPrintable(gate.unavailableReason()));
    QVERIFY(gate.guard(at("stuck-1.txt")));
    QVERIFY(gate.guard(at("stuck-2.txt")));
    // Two reads that hang, one for each of the extractor's two threads. The time limit is
    // the behaviour under test, so it is short here.
    QFuture<ContentExtractor::Result> first = ContentExtractor::extractInBackground(at("stuck-1.txt"), 100, 300);
    QFuture<ContentExtractor::Result> second = ContentExtractor::extractInBackground(at("stuck-2.txt"), 100, 300);
    QVERIFY(gate.waitForHeld(2));
    for (QFuture<ContentExtractor::Result> *stuck : {&first, &second}) {
        QVERIFY(QTest::qWaitFor([&] { return stuck->isFinished(); }, 60000));
        QCOMPARE(stuck->result(), ContentExtractor::Result(ContentExtractor::Unsupported{"Reading the file took too long"}));
    }
    // Still held, yet the extractor reads other files again.
    QCOMPARE(gate.seen().size(), 2);
    QFuture<ContentExtractor::Result> next = ContentExtractor::extractInBackground(at("plain.txt"), 100);
    QVERIFY(QTest::qWaitFor([&] { return next.isFinished(); }, 60000));
    QCOMPARE(next.result(), ContentExtractor::Result(ContentExtractor::Text{"plain words", false}));
    gate.openFully();
}

QTEST_MAIN(TestToolWork)
#include "tst_toolwork.moc"
