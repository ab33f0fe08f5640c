#include "ai/AISettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Sets or clears VELTO_API_KEY for one scope.
class EnvironmentKey
{
public:
    explicit EnvironmentKey(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv("VELTO_API_KEY", *value);
        else
            qunsetenv("VELTO_API_KEY");
    }
    ~EnvironmentKey() { qunsetenv("VELTO_API_KEY"); }
};

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

struct Values
{
    QString baseURL, model, visionModel, apiKey;
    qint64 maxChars;
    bool allowReading;
};

Values valuesOf(const AISettings &settings)
{
    return {settings.baseURL(),  settings.model(),           settings.visionModel(),
            settings.apiKey(),   settings.maxCharsPerFile(), settings.allowReadingContents()};
}

} // namespace

class TestAISettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readingTheFile_data();
    void readingTheFile();
    void filesThatAreNotPlainFilesReadAsAbsent_data();
    void filesThatAreNotPlainFilesReadAsAbsent();
    void nothingIsWrittenUntilAChange();
    void everyAssignmentWritesTheSixKeysSorted();
    void theFileIsPrivateEvenUnderAnOpenUmask();
    void aFailedSaveIsReportedAndKeepsTheOldFile();
    void theEarlierProductsFileIsCarriedOverOnce();
    void anEarlierLinkIsNotCarriedOver();
    void effectiveKey_data();
    void effectiveKey();
    void isConfigured_data();
    void isConfigured();
    void modelDisplayName_data();
    void modelDisplayName();
    void localEndpoint_data();
    void localEndpoint();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("Velto")); }
    QString earlier() const { return m_dir->filePath(QStringLiteral("Quarn")); }
    QString config() const { return folder() + QStringLiteral("/config.json"); }
    QStringList leftovers() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".tmp"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAISettings::init()
{
    qunsetenv("VELTO_API_KEY");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(folder()));
}

void TestAISettings::readingTheFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("baseURL");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<qint64>("maxChars");
    QTest::addColumn<bool>("allowReading");

    const QString base = AISettings::defaultBaseURL();
    QTest::newRow("complete") << QByteArray(R"({"baseURL":"http://localhost:1234/v1","model":"qwen/qwen3","visionModel":"v",
        "apiKey":"sk-1","maxCharsPerFile":5000,"allowReadingContents":false})")
                              << "http://localhost:1234/v1" << "qwen/qwen3" << "sk-1" << qint64(5000) << false;
    QTest::newRow("partial: missing keys take defaults")
        << QByteArray(R"({"model":"m"})") << base << "m" << "" << qint64(12000) << true;
    QTest::newRow("wrong types take defaults")
        << QByteArray(R"({"baseURL":7,"model":null,"apiKey":["k"],"maxCharsPerFile":"5000","allowReadingContents":"no"})")
        << base << "deepseek-flash" << "" << qint64(12000) << true;
    QTest::newRow("a fraction is no integer") << QByteArray(R"({"maxCharsPerFile":12.5})") << base << "deepseek-flash"
                                              << "" << qint64(12000) << true;
    QTest::newRow("true is no integer") << QByteArray(R"({"maxCharsPerFile":true})") << base << "deepseek-flash"
                                        << "" << qint64(12000) << true;
    QTest::newRow("an integer written with a point") << QByteArray(R"({"maxCharsPerFile":800.0})") << base
                                                     << "deepseek-flash" << "" << qint64(800) << true;
    QTest::newRow("extra keys are ignored") << QByteArray(R"({"apiKey":"k","theme":"dark","nested":{"a":1}})") << base
                                            << "deepseek-flash" << "k" << qint64(12000) << true;
    QTest::newRow("a JSON list") << QByteArray(R"([{"model":"m"}])") << base << "deepseek-flash" << "" << qint64(12000)
                                 << true;
    QTest::newRow("not JSON") << QByteArray("model = m\n") << base << "deepseek-flash" << "" << qint64(12000) << true;
    QTest::newRow("empty file") << QByteArray() << base << "deepseek-flash" << "" << qint64(12000) << true;
}

void TestAISettings::readingTheFile()
{
    QFETCH(QByteArray, contents);
    writeFile(config(), contents);
    const QByteArray before = contents;

    AISettings settings(folder(), earlier());
    QTEST(settings.baseURL(), "baseURL");
    QTEST(settings.model(), "model");
    QTEST(settings.apiKey(), "apiKey");
    QTEST(settings.maxCharsPerFile(), "maxChars");
    QTEST(settings.allowReadingContents(), "allowReading");

    // Loading never writes.
    QFile file(config());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestAISettings::filesThatAreNotPlainFilesReadAsAbsent_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a symbolic link to a good file") << "symlink";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("larger than the bound") << "large";
    QTest::newRow("another user's file") << "foreign";
}

void TestAISettings::filesThatAreNotPlainFilesReadAsAbsent()
{
    QFETCH(QString, shape);
    const QByteArray good = R"({"model":"from-the-file","apiKey":"k"})";
    const QByteArray path = QFile::encodeName(config());
    if (shape == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (shape == QLatin1String("symlink")) {
        const QString target = m_dir->filePath(QStringLiteral("elsewhere.json"));
        writeFile(target, good);
        QVERIFY(QFile::link(target, config()));
    } else if (shape == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(config()));
    } else if (shape == QLatin1String("large")) {
        writeFile(config(), good + QByteArray(AISettings::maxFileBytes, ' '));
    } else {
        if (::geteuid() != 0)
            QSKIP("making a file of another user needs root");
        writeFile(config(), good);
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    }

    // A FIFO without a writer would block a plain open(); the test hangs if it is not refused.
    AISettings settings(folder(), earlier());
    QCOMPARE(settings.model(), AISettings::defaultModel());
    QCOMPARE(settings.apiKey(), QString());
}

void TestAISettings::nothingIsWrittenUntilAChange()
{
    QDir(folder()).removeRecursively();
    AISettings settings(folder(), earlier());
    QCOMPARE(settings.baseURL(), AISettings::defaultBaseURL());
    QVERIFY(!QFile::exists(config()));

    QVERIFY(settings.setModel(QStringLiteral("m")));
    QVERIFY(QFile::exists(config()));
    QCOMPARE(modeOf(config()), mode_t(0600));
    QCOMPARE(modeOf(folder()), mode_t(0700));
}

void TestAISettings::everyAssignmentWritesTheSixKeysSorted()
{
    writeFile(config(), R"({"model":"m","theme":"dark"})");
    AISettings settings(folder(), earlier());
    QSignalSpy modelChanged(&settings, &AISettings::modelChanged);

    // The same value is written again (the old file held a key of its own), without a change signal.
    QVERIFY(settings.setModel(QStringLiteral("m")));
    QCOMPARE(modelChanged.size(), 0);
    QFile file(config());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    const QJsonObject object = QJsonDocument::fromJson(written).object();
    QCOMPARE(object.keys(), QStringList({"allowReadingContents", "apiKey", "baseURL", "maxCharsPerFile", "model",
                                         "visionModel"}));
    // Written in that order, pretty-printed.
    QList<qsizetype> positions;
    for (const QString &key : object.keys())
        positions.append(written.indexOf(QByteArray('"' + key.toUtf8() + "\":")));
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QVERIFY(written.contains('\n'));
    QVERIFY(object.value("maxCharsPerFile").isDouble());
    QCOMPARE(object.value("allowReadingContents"), QJsonValue(true));

    QVERIFY(settings.setMaxCharsPerFile(4000));
    QVERIFY(settings.setAllowReadingContents(false));
    QVERIFY(settings.setApiKey(QStringLiteral(" sk-2 ")));
    QVERIFY(settings.setVisionModel(QStringLiteral("llava")));
    QVERIFY(settings.setBaseURL(QStringLiteral("http://localhost:8080/v1")));
    QVERIFY(settings.setModel(QStringLiteral("m2")));
    QCOMPARE(modelChanged.size(), 1);
    QVERIFY(leftovers().isEmpty());

    AISettings again(folder(), earlier());
    const Values read = valuesOf(again);
    QCOMPARE(read.baseURL, QStringLiteral("http://localhost:8080/v1"));
    QCOMPARE(read.model, QStringLiteral("m2"));
    QCOMPARE(read.visionModel, QStringLiteral("llava"));
    QCOMPARE(read.apiKey, QStringLiteral(" sk-2 ")); // stored as typed; trimmed when used
    QCOMPARE(read.maxChars, qint64(4000));
    QCOMPARE(read.allowReading, false);
}

void TestAISettings::theFileIsPrivateEvenUnderAnOpenUmask()
{
    const mode_t old = ::umask(0);
    AISettings settings(folder(), earlier());
    const bool saved = settings.setApiKey(QStringLiteral("sk-secret"));
    ::umask(old);
    QVERIFY(saved);
    QCOMPARE(modeOf(config()), mode_t(0600));
    QVERIFY(leftovers().isEmpty());
}

void TestAISettings::aFailedSaveIsReportedAndKeepsTheOldFile()
{
    // A folder where the file belongs: the rename over it fails (root ignores modes, this does not).
    QVERIFY(QDir().mkpath(config()));
    AISettings settings(folder(), earlier());
    QSignalSpy failed(&settings, &AISettings::saveFailed);
    QVERIFY(!settings.setModel(QStringLiteral("m")));
    QCOMPARE(failed.size(), 1);
    QVERIFY(settings.lastSaveError().startsWith(QStringLiteral("The AI settings weren't saved.")));
    QCOMPARE(failed.first().first().toString(), settings.lastSaveError());
    QCOMPARE(settings.model(), QStringLiteral("m")); // the process goes on with the new value
    QVERIFY(QFileInfo(config()).isDir());
    QVERIFY(leftovers().isEmpty());

    QVERIFY(QDir(config()).removeRecursively());
    QVERIFY(settings.setModel(QStringLiteral("m")));
    QCOMPARE(settings.lastSaveError(), QString());
}

void TestAISettings::theEarlierProductsFileIsCarriedOverOnce()
{
    QVERIFY(QDir().mkpath(earlier()));
    const QString old = earlier() + QStringLiteral("/config.json");
    writeFile(old, R"({"model":"from-quarn","apiKey":"sk-q"})");
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    AISettings settings(folder(), earlier());
    QCOMPARE(settings.model(), QStringLiteral("from-quarn"));
    QCOMPARE(settings.apiKey(), QStringLiteral("sk-q"));
    QVERIFY(!QFile::exists(old));
    QCOMPARE(modeOf(config()), mode_t(0600));

    // With a file of Velto's own, a later earlier file is left alone.
    writeFile(old, R"({"model":"newer-quarn"})");
    AISettings again(folder(), earlier());
    QCOMPARE(again.model(), QStringLiteral("from-quarn"));
    QVERIFY(QFile::exists(old));
}

void TestAISettings::anEarlierLinkIsNotCarriedOver()
{
    QVERIFY(QDir().mkpath(earlier()));
    const QString target = m_dir->filePath(QStringLiteral("target.json"));
    writeFile(target, R"({"model":"through-a-link"})");
    QVERIFY(QFile::link(target, earlier() + QStringLiteral("/config.json")));
    AISettings settings(folder(), earlier());
    QCOMPARE(settings.model(), AISettings::defaultModel());
    QVERIFY(!QFileInfo::exists(config()) && !QFileInfo(config()).isSymLink());
}

void TestAISettings::effectiveKey_data()
{
    QTest::addColumn<std::optional<QByteArray>>("environment");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stored, trimmed") << std::optional<QByteArray>() << " sk-1\n" << "sk-1";
    QTest::newRow("environment wins, untrimmed") << std::optional<QByteArray>(" env ") << "sk-1" << " env ";
    QTest::newRow("blanks in the environment count as set") << std::optional<QByteArray>("  ") << "sk-1" << "  ";
    QTest::newRow("an empty environment value is ignored") << std::optional<QByteArray>("") << " sk-1 " << "sk-1";
    QTest::newRow("nothing") << std::optional<QByteArray>() << "" << "";
}

void TestAISettings::effectiveKey()
{
    QFETCH(std::optional<QByteArray>, environment);
    QFETCH(QString, stored);
    const EnvironmentKey key(environment);
    AISettings settings(folder(), earlier());
    settings.setApiKey(stored);
    QTEST(settings.effectiveAPIKey(), "expected");
}

void TestAISettings::isConfigured_data()
{
    QTest::addColumn<QString>("baseURL");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("configured");
    QTest::newRow("a key, any endpoint") << "https://api.example.com" << "" << "sk" << true;
    QTest::newRow("localhost with a port, path and model") << "http://localhost:1234/v1" << "qwen" << "" << true;
    QTest::newRow("loopback with blanks around") << "  http://127.0.0.1:11434/v1\n" << "llama" << "" << true;
    QTest::newRow("local, model of blanks") << "http://localhost:1234/v1" << "  " << "" << false;
    QTest::newRow("host and port without a scheme") << "localhost:1234" << "qwen" << "" << false;
    QTest::newRow("remote without a key") << "https://api.example.com" << "m" << "" << false;
    QTest::newRow("a .local name is another machine") << "http://studio.local:1234/v1" << "m" << "" << false;
}

void TestAISettings::isConfigured()
{
    QFETCH(QString, baseURL);
    QFETCH(QString, model);
    QFETCH(QString, key);
    AISettings settings(folder(), earlier());
    settings.setBaseURL(baseURL);
    settings.setModel(model);
    settings.setApiKey(key);
    QTEST(settings.isConfigured(), "configured");
}

void TestAISettings::modelDisplayName_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "deepseek-flash" << "deepseek-flash";
    QTest::newRow("vendor/name") << "qwen/qwen3-coder" << "qwen3-coder";
    QTest::newRow("trailing slash") << "a/b/" << "b";
    QTest::newRow("empty") << "" << "Your AI";
    QTest::newRow("a single slash") << "/" << "/";
}

void TestAISettings::modelDisplayName()
{
    QFETCH(QString, model);
    AISettings settings(folder(), earlier());
    settings.setModel(model);
    QTEST(settings.modelDisplayName(), "name");
}

void TestAISettings::localEndpoint_data()
{
    QTest::addColumn<QString>("baseURL");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost in capitals") << "http://LocalHost:1234/v1" << true;
    QTest::newRow("127.0.0.1 over https") << "https://127.0.0.1/v1" << true;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080/v1" << true;
    QTest::newRow("127.0.0.2") << "http://127.0.0.2:1234" << false;
    QTest::newRow("an mDNS name") << "http://mac-studio.local:1234/v1" << false;
    QTest::newRow("a name that begins with localhost") << "http://localhost.example.com/v1" << false;
    QTest::newRow("the default") << AISettings::defaultBaseURL() << false;
    QTest::newRow("does not parse") << "http://[::1/v1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAISettings::localEndpoint()
{
    QFETCH(QString, baseURL);
    QTEST(isLocalEndpoint(baseURL), "local");
}

QTEST_GUILESS_MAIN(TestAISettings)
#include "tst_aisettings.moc"
