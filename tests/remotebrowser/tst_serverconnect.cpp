// Mounting a share through gvfs against a real WebDAV server on 127.0.0.1: gvfs's questions
// answered with exactly what it asks (a name only when the address has none), the share
// listed, written and unmounted through its local folder; a wrong password, a refused
// connection, a missing host and a silent server give their sentences; cancelling stops the
// mount, also while the person is being asked.
#include "DavServer.h"

#include "core/FutureResult.h"
#include "platform/ShareMount.h"
#include "remotebrowser/ServerConnect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtConcurrentRun>

#include <gio/gio.h>

namespace {

ServerRequest requestFor(const QString &typed, const QString &password = {})
{
    ServerAddressCheck check = checkServerAddress(typed, {});
    ServerRequest request = check.request.value_or(ServerRequest{});
    request.password = password;
    return request;
}

// An asker that records the questions and answers each at once with `answer` (none: the
// person cancels).
struct ScriptedPerson
{
    std::optional<ShareAnswer> answer;
    QList<ShareQuestion> questions;

    ShareAsker asker()
    {
        return [this](const ShareQuestion &question, std::function<void(std::optional<ShareAnswer>)> reply) {
            questions.append(question);
            reply(answer);
        };
    }
};

ShareMountResult waitFor(const QFuture<ShareMountResult> &future)
{
    QFutureWatcher<ShareMountResult> watcher;
    watcher.setFuture(future);
    // The asker runs on this thread: keep its events flowing while the mount works.
    if (!QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 90'000))
        return {ShareMountResult::Status::failed, {}, QStringLiteral("the mount never ended")};
    return future.resultCount() ? future.result() : ShareMountResult{ShareMountResult::Status::cancelled, {}, {}};
}

QString unmounted(const QString &folder)
{
    QFuture<QString> future = ServerConnect::unmount(folder);
    QFutureWatcher<QString> watcher;
    watcher.setFuture(future);
    if (!QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 90'000))
        return QStringLiteral("the unmount never ended");
    return future.result();
}

} // namespace

class TestServerConnect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void mountsListsWritesAndUnmounts_data();
    void mountsListsWritesAndUnmounts();
    void wrongPasswordSaysSo_data();
    void wrongPasswordSaysSo();
    void unreachableServersSaySo_data();
    void unreachableServersSaySo();
    void silentServerTimesOut();
    void cancelStopsTheMount();
    void personCancellingShowsNothing();
    void aBusyShareIsAskedAgain_data();
    void aBusyShareIsAskedAgain();

private:
    DavServer m_server;
    QString m_mounted; // a share a failed test left mounted
};

void TestServerConnect::cleanup()
{
    // Mounted already, the next test's share would ask nothing.
    if (!m_mounted.isEmpty())
        unmounted(m_mounted);
    m_mounted.clear();
}

void TestServerConnect::mountsListsWritesAndUnmounts_data()
{
    QTest::addColumn<bool>("userInAddress");
    QTest::addColumn<bool>("passwordInSheet");
    QTest::addColumn<bool>("askedForUser"); // the prompt shows a name field
    // The second row mounts again the share the first unmounted: its folder must answer as
    // soon as the mount says it is there, although the kernel remembers it as gone a while.
    QTest::newRow("user in the address, password in the sheet") << true << true << false;
    QTest::newRow("user in the address, password in the prompt") << true << false << false;
    QTest::newRow("no user in the address: both in the prompt") << false << false << true;
}

void TestServerConnect::mountsListsWritesAndUnmounts()
{
    REQUIRE_DAV(m_server);
    QFETCH(bool, userInAddress);
    QFETCH(bool, passwordInSheet);
    QFETCH(bool, askedForUser);
    QFile served(m_server.folder() + QStringLiteral("/served.txt"));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write("hello from webdav");
    served.close();

    ScriptedPerson person;
    person.answer = ShareAnswer{askedForUser ? m_server.user() : QString(), {}, m_server.password(), false};
    QSignalSpy changes(&ShareMounts::shared(), &ShareMounts::changed);
    const ServerRequest request = requestFor(m_server.address(userInAddress), passwordInSheet ? m_server.password() : QString());
    const ShareMountResult result = waitFor(ServerConnect::mount(request, person.asker()));
    QVERIFY2(result.status == ShareMountResult::Status::mounted, qPrintable(result.message));
    m_mounted = result.folder;

    if (passwordInSheet) {
        QVERIFY(person.questions.isEmpty());
    } else {
        QCOMPARE(person.questions.size(), 1);
        QCOMPARE(person.questions.first().needsUser, askedForUser);
        QVERIFY(person.questions.first().needsPassword);
    }
    QTRY_VERIFY(changes.size() >= 1);

    QFile read(result.folder + QStringLiteral("/served.txt"));
    QVERIFY2(read.open(QIODevice::ReadOnly), qPrintable(result.folder));
    QCOMPARE(read.readAll(), QByteArray("hello from webdav"));
    read.close();
    QFile written(result.folder + QStringLiteral("/from velto.txt"));
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write("written through the share");
    written.close();
    // gvfs sends the file to the server once it is closed, on its own time.
    QFile arrived(m_server.folder() + QStringLiteral("/from velto.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(arrived.size() == qint64(sizeof("written through the share") - 1), 30'000);
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), QByteArray("written through the share"));
    arrived.close();

    changes.clear();
    QCOMPARE(unmounted(result.folder), QString());
    m_mounted.clear();
    QVERIFY(!QFileInfo::exists(result.folder + QStringLiteral("/served.txt")));
    QTRY_VERIFY(changes.size() >= 1);
    QFile::remove(arrived.fileName());
}

void TestServerConnect::wrongPasswordSaysSo_data()
{
    QTest::addColumn<bool>("inSheet");
    QTest::addColumn<bool>("allowUI");
    QTest::newRow("wrong password in the sheet") << true << true;
    QTest::newRow("wrong password in the prompt") << false << true;
    QTest::newRow("no password and no one to ask") << false << false;
}

void TestServerConnect::wrongPasswordSaysSo()
{
    REQUIRE_DAV(m_server);
    QFETCH(bool, inSheet);
    QFETCH(bool, allowUI);
    ScriptedPerson person;
    person.answer = ShareAnswer{{}, {}, QStringLiteral("not it"), false};
    const ServerRequest request = requestFor(m_server.address(true), inSheet ? QStringLiteral("not it") : QString());
    const ShareMountResult result = waitFor(ServerConnect::mount(request, allowUI ? person.asker() : ShareAsker()));
    QCOMPARE(int(result.status), int(ShareMountResult::Status::failed));
    QCOMPARE(result.message, QStringLiteral("wrong name or password"));
    // Asked once at most: a second question means the answer was turned down.
    QVERIFY(person.questions.size() <= 1);
}

void TestServerConnect::unreachableServersSaySo_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing listens on the port")
        << "dav://127.0.0.1:1/" << QStringLiteral("The server “127.0.0.1” refused the connection.");
    QTest::newRow("no such host") << "dav://no-such-host.invalid/"
                                  << QStringLiteral("Velto couldn't find the server “no-such-host.invalid”.");
}

void TestServerConnect::unreachableServersSaySo()
{
    REQUIRE_DAV(m_server);
    QFETCH(QString, address);
    QFETCH(QString, message);
    const ShareMountResult result = waitFor(ServerConnect::mount(requestFor(address), {}));
    QCOMPARE(int(result.status), int(ShareMountResult::Status::failed));
    QCOMPARE(result.message, message);
}

void TestServerConnect::silentServerTimesOut()
{
    REQUIRE_DAV(m_server);
    // Takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const ServerRequest request = requestFor(QStringLiteral("dav://127.0.0.1:") + QString::number(silent.serverPort()) + u'/');
    auto future = QtConcurrent::run([request] { return ServerConnect::mountNow(request, {}, {}, 1'500); });
    QFutureWatcher<ShareMountResult> watcher;
    watcher.setFuture(future);
    QVERIFY(QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 60'000));
    QCOMPARE(future.result().message, QStringLiteral("The server “127.0.0.1” didn't answer in time."));
}

void TestServerConnect::cancelStopsTheMount()
{
    REQUIRE_DAV(m_server);
    // The person never answers; the sheet's Cancel cancels the mount's future.
    bool asked = false;
    ShareAsker never = [&asked](const ShareQuestion &, std::function<void(std::optional<ShareAnswer>)>) { asked = true; };
    QFuture<ShareMountResult> future = ServerConnect::mount(requestFor(m_server.address(true)), never);
    QVERIFY(QTest::qWaitFor([&asked] { return asked; }, 60'000));
    future.cancel();
    QFutureWatcher<ShareMountResult> watcher;
    watcher.setFuture(future);
    QVERIFY(QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 60'000));
    QVERIFY(future.resultCount() == 0 || future.result().status == ShareMountResult::Status::cancelled);
}

void TestServerConnect::personCancellingShowsNothing()
{
    REQUIRE_DAV(m_server);
    ScriptedPerson person; // answers none: Cancel in the prompt
    const ShareMountResult result = waitFor(ServerConnect::mount(requestFor(m_server.address(false)), person.asker()));
    QCOMPARE(person.questions.size(), 1);
    QCOMPARE(int(result.status), int(ShareMountResult::Status::cancelled));
    QVERIFY(result.message.isEmpty());
}

void TestServerConnect::aBusyShareIsAskedAgain_data()
{
    QTest::addColumn<int>("busyGraceMs");
    QTest::addColumn<bool>("unmounts");
    // Eject moments after a copy into the share: gvfs is still sending the file (a quarter of
    // a second here) and says busy. A slow machine may take longer than Eject's five seconds:
    // the test waits as long as the upload takes.
    QTest::newRow("asked again while busy") << 60'000 << true;
    QTest::newRow("asked once") << 0 << false;
}

void TestServerConnect::aBusyShareIsAskedAgain()
{
    REQUIRE_DAV(m_server);
    QFETCH(int, busyGraceMs);
    QFETCH(bool, unmounts);
    ScriptedPerson person;
    const ServerRequest request = requestFor(m_server.address(true), m_server.password());
    const ShareMountResult result = waitFor(ServerConnect::mount(request, person.asker()));
    QVERIFY2(result.status == ShareMountResult::Status::mounted, qPrintable(result.message));
    m_mounted = result.folder;

    // gvfs's WebDAV keeps a written file until it is closed, then sends it whole: the close
    // is a job of the share's for as long as the upload takes.
    const QByteArray content(48 << 20, 'v');
    GFile *file = g_file_new_for_path(QString(result.folder + QStringLiteral("/big.bin")).toUtf8().constData());
    GError *error = nullptr;
    GFileOutputStream *out = g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &error);
    g_object_unref(file);
    QVERIFY2(out, error ? error->message : "");
    gsize written = 0;
    QVERIFY(g_output_stream_write_all(G_OUTPUT_STREAM(out), content.constData(), content.size(), &written, nullptr, nullptr));
    bool closed = false;
    g_output_stream_close_async(
        G_OUTPUT_STREAM(out), G_PRIORITY_DEFAULT, nullptr,
        [](GObject *stream, GAsyncResult *res, gpointer data) {
            g_output_stream_close_finish(G_OUTPUT_STREAM(stream), res, nullptr);
            *static_cast<bool *>(data) = true;
        },
        &closed);

    const QString folder = result.folder;
    QFuture<GioShareResult> unmounting =
        QtConcurrent::run([folder, busyGraceMs] { return unmountShareWithGio(folder, {}, 60'000, busyGraceMs); });
    QFutureWatcher<GioShareResult> watcher;
    watcher.setFuture(unmounting);
    QVERIFY(QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 90'000));
    QVERIFY(QTest::qWaitFor([&closed] { return closed; }, 90'000));
    g_object_unref(out);
    const GioShareResult done = unmounting.result();
    if (unmounts) {
        QCOMPARE(int(done.status), int(GioShareResult::Status::done));
        m_mounted.clear();
        // Nothing cut short: the file arrived whole before the share went.
        QCOMPARE(QFileInfo(m_server.folder() + QStringLiteral("/big.bin")).size(), qint64(content.size()));
    } else {
        QCOMPARE(int(done.status), int(GioShareResult::Status::failed));
        QCOMPARE(done.code, int(G_IO_ERROR_BUSY));
    }
    QFile::remove(m_server.folder() + QStringLiteral("/big.bin"));
}

QTEST_GUILESS_MAIN(TestServerConnect)
#include "tst_serverconnect.moc"
