/*
 * Stores values as text and reads them back as numbers, booleans, lists and JSON, checking that a
 * value of the wrong type gives the caller's default. Launch options are laid over the stored
 * values for one run and must not reach the file. The later tests put something unsuitable where
 * the settings file belongs: the settings must then report a problem, work from memory and leave
 * the disk as it was, and start-up must not block.
 */
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Wakes a reader that a plain open() of the FIFO left waiting for a writer.
void releaseFifo(const QString &path)
{
    // Without a reader on the FIFO, a non-blocking open for writing fails at once, so calling this
    // when nobody waits has no effect. A regular file is opened without being truncated or
    // written.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedReadsFallBack_data();
    void typedReadsFallBack();
    void launchOptionsWinAndAreNeverStored();
    void launchOptionParsing_data();
    void launchOptionParsing();
    void listsAndDictionariesAreJson();
    void fileThatIsNotTheUsersOwnIsLeftAlone_data();
    void fileThatIsNotTheUsersOwnIsLeftAlone();
    void startsWithDefaultsWhenTheFileIsAFifo();

private:
    // One folder and one Velto.conf serve for the life of the test object: what a test stores is
    // still there for the next, so the tests use keys of their own or remove them.
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("Velto.conf")); }
};

void TestSettings::typedReadsFallBack_data()
{
    QTest::addColumn<QString>("stored");
    // QFETCH needs the exact type of the column, hence the qint64 casts in the rows.
    QTest::addColumn<qint64>("intRead");
    QTest::addColumn<double>("doubleRead");
    QTest::addColumn<bool>("boolRead");

    // Defaults below: int 240, double 0.8, bool true.
    QTest::newRow("text where a number belongs") << "wide" << qint64(240) << 0.8 << true;
    QTest::newRow("a plain integer") << "300" << qint64(300) << 300.0 << true;
    QTest::newRow("false") << "false" << qint64(240) << 0.8 << false;
    // 0.5 parses as a double but not as an integer, so the integer read gives the default 240
    // rather than a rounded 0.
    QTest::newRow("a decimal is no integer") << "0.5" << qint64(240) << 0.5 << true;
    QTest::newRow("empty text") << "" << qint64(240) << 0.8 << true;
    QTest::newRow("a JSON list") << "[1,2]" << qint64(240) << 0.8 << true;
}

void TestSettings::typedReadsFallBack()
{
    QFETCH(QString, stored);
    QFETCH(qint64, intRead);
    QFETCH(double, doubleRead);
    QFETCH(bool, boolRead);

    Settings settings(file());
    settings.setString(QStringLiteral("value"), stored);
    QCOMPARE(settings.intValue(QStringLiteral("value"), 240), intRead);
    QCOMPARE(settings.doubleValue(QStringLiteral("value"), 0.8), doubleRead);
    QCOMPARE(settings.boolValue(QStringLiteral("value"), true), boolRead);
    QCOMPARE(settings.intValue(QStringLiteral("absent"), 7), qint64(7));
    QVERIFY(!settings.string(QStringLiteral("absent")).has_value());
    settings.remove(QStringLiteral("value"));
}

void TestSettings::launchOptionsWinAndAreNeverStored()
{
    {
        // The block ends this object before another one opens the same file, so the later reads
        // come from disk and not from its memory.
        Settings settings(file());
        settings.setInt(QStringLiteral("gridSize"), 96);
        settings.setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-gridSize"), QStringLiteral("128"),
                                   QStringLiteral("-VeltoSnapshot"), QStringLiteral("1")});
        // 128 from the launch options covers the stored 96 without replacing it; the second
        // object, given no options, gets 96 back.
        QCOMPARE(settings.intValue(QStringLiteral("gridSize"), 0), qint64(128));
        QCOMPARE(settings.string(QStringLiteral("VeltoSnapshot")), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(!settings.storedKeys().contains(QStringLiteral("VeltoSnapshot")));
        settings.sync();
    }
    Settings again(file());
    QCOMPARE(again.intValue(QStringLiteral("gridSize"), 0), qint64(96));
    QVERIFY(!again.contains(QStringLiteral("VeltoSnapshot")));
}

void TestSettings::launchOptionParsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("pairs after the program") << QStringList{"velto", "-A", "1", "-B", "two"} << QStringList{"A", "B"};
    // --selftest is passed over alone: it does not take -A as its value, or the pair after it
    // would be lost.
    QTest::newRow("double dash is an argument, not an option")
        << QStringList{"velto", "--selftest", "-A", "1"} << QStringList{"A"};
    QTest::newRow("a trailing key without value is ignored") << QStringList{"velto", "-A"} << QStringList{};
    // The first argument is skipped by position, even when it looks like a key followed by a
    // value.
    QTest::newRow("the program name is never a key") << QStringList{"-velto", "x"} << QStringList{};
}

void TestSettings::launchOptionParsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, keys);
    QStringList parsed = Settings::parseLaunchOptions(arguments).keys();
    // The rows list their keys sorted, so the comparison does not depend on the order the parser
    // returns.
    parsed.sort();
    QCOMPARE(parsed, keys);
}

void TestSettings::listsAndDictionariesAreJson()
{
    Settings settings(file());
    // The comma and space inside the first entry would break a list joined by commas; as JSON the
    // entries come back whole.
    settings.setStringList(QStringLiteral("recentFolders"), {QStringLiteral("/a, b"), QStringLiteral("/c")});
    QCOMPARE(settings.stringList(QStringLiteral("recentFolders")), (QStringList{"/a, b", "/c"}));
    QCOMPARE(settings.string(QStringLiteral("recentFolders")), std::optional<QString>(QStringLiteral("[\"/a, b\",\"/c\"]")));

    settings.setJson(QStringLiteral("folderViews"), QJsonObject{{QStringLiteral("/x"), QStringLiteral("grid")}});
    QCOMPARE(settings.jsonObject(QStringLiteral("folderViews"))->value(QStringLiteral("/x")).toString(),
             QStringLiteral("grid"));
    // A list holding something other than strings is of the wrong type.
    settings.setString(QStringLiteral("recentQueries"), QStringLiteral("[1, 2]"));
    // The wrong type gives the whole default, not a list with the numbers turned into text.
    QCOMPARE(settings.stringList(QStringLiteral("recentQueries"), {QStringLiteral("d")}), QStringList{"d"});
    QVERIFY(!settings.jsonObject(QStringLiteral("recentQueries")).has_value());
}

void TestSettings::fileThatIsNotTheUsersOwnIsLeftAlone_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a settings file") << "link";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("another user's file") << "foreign";
    // Read whole at start, a 100 MB value held the start for seconds.
    QTest::newRow("a file past the size bound") << "oversized";
}

void TestSettings::fileThatIsNotTheUsersOwnIsLeftAlone()
{
    QFETCH(QString, shape);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velto.conf"));
    const QString target = dir.filePath(QStringLiteral("elsewhere.conf"));
    // grid differs from the default, list, asked for below, so reading the file despite its shape
    // would show.
    QByteArray stored = "[General]\nviewMode=grid\n";
    if (shape == QLatin1String("oversized")) {
        // The value alone has maxFileBytes characters, so the header and the key push the file
        // over the bound whatever that bound is.
        stored += "big=" + QByteArray(Settings::maxFileBytes, 'x') + '\n';
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(stored), stored.size());
    } else if (shape == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (shape == QLatin1String("link")) {
        QFile out(target);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(stored);
        out.close();
        QVERIFY(QFile::link(target, path));
    } else if (shape == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Giving a file to another user takes root; the skip ends this row and the others still
        // run.
        if (::geteuid() != 0)
            QSKIP("making a file of another user needs root");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(stored);
        out.close();
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    {
        // A plain open of the FIFO would wait here for a writer that never comes.
        Settings settings(path);
        QVERIFY(!settings.problem().isEmpty());
        QCOMPARE(settings.stringValue(QStringLiteral("viewMode"), QStringLiteral("list")), QStringLiteral("list"));
        // Changes hold for the run, and nothing is written through what is there.
        settings.setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
        QCOMPARE(settings.stringValue(QStringLiteral("viewMode")), QStringLiteral("columns"));
        QCOMPARE(settings.storedKeys(), QStringList{QStringLiteral("viewMode")});
        settings.sync();
    }
    releaseFifo(path);
    struct stat st {};
    // The disk is looked at after sync and after the destructor, so a write by either would show.
    // lstat examines the link itself, and a link or FIFO replaced by a fresh regular file fails on
    // its type.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    if (shape == QLatin1String("fifo"))
        QVERIFY(S_ISFIFO(st.st_mode));
    else if (shape == QLatin1String("link"))
        QVERIFY(S_ISLNK(st.st_mode) && contentsOf(target) == stored);
    else if (shape == QLatin1String("folder"))
        QVERIFY(S_ISDIR(st.st_mode));
    else
        QCOMPARE(contentsOf(path), stored);
}

void TestSettings::startsWithDefaultsWhenTheFileIsAFifo()
{
    // The process's own settings, as start-up makes them, on a FIFO in the isolated home.
    const QString path = Paths::settingsFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // mkfifo fails when something is there already, so this needs a home without a settings file.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::atomic<bool> done{false};
    QString viewMode;
    // A worker makes the first call to Settings::shared() in these tests, so an open that blocks
    // holds the worker and not the test.
    std::unique_ptr<QThread> starting(QThread::create([&] {
        viewMode = Settings::shared().stringValue(QStringLiteral("viewMode"), QStringLiteral("list"));
        done = true;
    }));
    starting->start();
    // At once, in fact; the limit only keeps a regression from hanging the run.
    const bool started = QTest::qWaitFor([&] { return done.load(); }, 5000);
    // The release has to come before wait(), which would otherwise never return for a worker stuck
    // in open().
    releaseFifo(path);
    starting->wait();
    // Checked after the thread has ended: a failed check returns at once, while the thread writes
    // to locals of this function and must not be destroyed while running.
    QVERIFY2(started, "start-up waited for a writer of the settings FIFO");
    QCOMPARE(viewMode, QStringLiteral("list"));
    QVERIFY(Settings::shared().problem().contains(QStringLiteral("not a regular file")));
}

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
