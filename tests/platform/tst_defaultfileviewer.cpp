// Velto as the default file manager, checked with the real xdg-mime in the test's private
// XDG folders: the desktop entry, claiming the role, and giving it back to what was there.
#include "TestSupport.h"

#include "platform/DefaultFileViewer.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"

#include <QTemporaryDir>

namespace {

// Gives the file name of the entry that now handles folders, without the line feed xdg-mime prints
// after it. The exit status is not looked at, so a run that printed nothing gives an empty string,
// the same as having no default.
QString xdgQuery()
{
    ProcessRequest request;
    request.program = QStringLiteral("xdg-mime");
    request.arguments = {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")};
    request.timeoutMs = 30'000;
    return QString::fromUtf8(runProcess(request).output).trimmed();
}

bool xdgSetDefault(const QString &entry)
{
    ProcessRequest request;
    request.program = QStringLiteral("xdg-mime");
    request.arguments = {QStringLiteral("default"), entry, QStringLiteral("inode/directory")};
    request.timeoutMs = 30'000;
    return runProcess(request).ok();
}

// The list that init() deletes and that the give-back case reads at its end. XDG_CONFIG_HOME must
// be set, since an unset variable would make this /mimeapps.list at the root.
QString mimeappsList()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
}

// Another file manager's entry, so that xdg-mime can name it as a handler.
void installOtherEntry(const QString &name)
{
    writeFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + name,
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\nMimeType=inode/directory;\n");
}

} // namespace

class TestDefaultFileViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void execArgument_data();
    void execArgument();
    void desktopEntryStartsThisProgram();
    void makeDefaultThenGiveBack_data();
    void makeDefaultThenGiveBack();
    void givingBackLeavesAnotherChoiceAlone();

private:
    // Declared before m_settings and so destroyed after it: when the test object ends, the folder
    // outlives the Settings whose file lies in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
};

// A skip in initTestCase() passes over every case of the class, also those that never call the
// tool.
void TestDefaultFileViewer::initTestCase()
{
    if (findTool(QStringLiteral("xdg-mime")).isEmpty())
        QSKIP("xdg-mime (xdg-utils) is not installed");
}

void TestDefaultFileViewer::init()
{
    // Each case starts with no choice made and no entry installed.
    QFile::remove(mimeappsList());
    // The whole folder goes, so XDG_DATA_HOME must be the test's own. Entries left by an earlier
    // data row could otherwise still answer a query.
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications")).removeRecursively();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto.conf")));
}

// Two layers of escaping add up here: the quoting of an Exec argument, then the escapes of a
// string value in the file, which double each backslash.
void TestDefaultFileViewer::execArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain path stays unquoted") << QStringLiteral("/usr/bin/velto") << QStringLiteral("/usr/bin/velto");
    QTest::newRow("blank") << QStringLiteral("/opt/My Apps/velto") << QStringLiteral("\"/opt/My Apps/velto\"");
    // The quote in a"b first gets one backslash from the quoting, and the value layer doubles it,
    // so two stand before it in the file. Dollar and backtick go the same way.
    QTest::newRow("quote, dollar, backtick")
        << QStringLiteral("/o/a\"b$c`d") << QStringLiteral(R"("/o/a\\"b\\$c\\`d")");
    // One backslash becomes two by the quoting and four by the value layer.
    QTest::newRow("backslash") << QStringLiteral("/o/a\\b") << QStringLiteral(R"("/o/a\\\\b")");
    // Doubling the percent sign keeps %u from being replaced at launch; this alone asks for no
    // quotes.
    QTest::newRow("percent is no field code") << QStringLiteral("/o/100%u") << QStringLiteral("/o/100%%u");
    QTest::newRow("semicolon") << QStringLiteral("/o/a;rm") << QStringLiteral("\"/o/a;rm\"");
}

void TestDefaultFileViewer::execArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, written);
    QCOMPARE(DefaultFileViewer::execArgument(argument), written);
}

void TestDefaultFileViewer::desktopEntryStartsThisProgram()
{
    const QString program = QCoreApplication::applicationFilePath();
    const std::optional<QByteArray> entry = DefaultFileViewer::desktopEntry(program);
    QVERIFY(entry);
    QVERIFY(entry->startsWith("[Desktop Entry]\n"));
    // The path is expected bare, which holds as long as the test program's own path has no
    // character that needs quoting. The line feeds at both ends make it match a whole line.
    QVERIFY(entry->contains(QByteArray("\nExec=" + QFile::encodeName(program) + " %U\n")));
    QVERIFY(entry->contains("\nMimeType=inode/directory;\n"));
    // A line break would let a path write keys of its own.
    QVERIFY(!DefaultFileViewer::desktopEntry(QStringLiteral("/o/x\nExec=/bin/evil")));
}

void TestDefaultFileViewer::makeDefaultThenGiveBack_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::newRow("another file manager was the default") << QStringLiteral("other-files.desktop");
    QTest::newRow("no default before") << QString();
}

void TestDefaultFileViewer::makeDefaultThenGiveBack()
{
    QFETCH(QString, earlier);
    if (!earlier.isEmpty()) {
        installOtherEntry(earlier);
        QVERIFY(xdgSetDefault(earlier));
    }
    // With no earlier default both sides are empty, as a null QString equals an empty one.
    QCOMPARE(xdgQuery(), earlier);
    QVERIFY(!DefaultFileViewer::isDefaultFileViewer());

    const QString program = QCoreApplication::applicationFilePath();
    QVERIFY(DefaultFileViewer::makeDefaultFileViewer(*m_settings, program));
    QCOMPARE(xdgQuery(), QStringLiteral("velto.desktop"));
    QVERIFY(DefaultFileViewer::isDefaultFileViewer());
    QVERIFY(QFileInfo(DefaultFileViewer::desktopEntryPath()).isFile());
    // Claiming again keeps the handler from before the first claim.
    QVERIFY(DefaultFileViewer::makeDefaultFileViewer(*m_settings, program));
    // Had the second claim stored the handler of that moment, this would read velto.desktop, and
    // giving back would hand the role to Velto again.
    QCOMPARE(m_settings->stringValue(DefaultFileViewer::previousHandlerKey), earlier);

    QVERIFY(DefaultFileViewer::restoreDesktopAsDefault(*m_settings));
    QCOMPARE(xdgQuery(), earlier);
    QVERIFY(!DefaultFileViewer::isDefaultFileViewer());
    QVERIFY(!m_settings->contains(DefaultFileViewer::previousHandlerKey));
    QVERIFY(!existsOnDisk(DefaultFileViewer::desktopEntryPath()));
    // The query names a single handler; reading the list itself shows that no line still mentions
    // velto.desktop, even one the query would pass over.
    QFile list(mimeappsList());
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(!list.readAll().contains("velto.desktop"));
}

void TestDefaultFileViewer::givingBackLeavesAnotherChoiceAlone()
{
    // Never the default: giving back succeeds and changes nothing.
    installOtherEntry(QStringLiteral("other-files.desktop"));
    QVERIFY(xdgSetDefault(QStringLiteral("other-files.desktop")));
    QVERIFY(DefaultFileViewer::restoreDesktopAsDefault(*m_settings));
    QCOMPARE(xdgQuery(), QStringLiteral("other-files.desktop"));

    // Chosen by the person after Velto claimed the role: that choice stays.
    QVERIFY(DefaultFileViewer::makeDefaultFileViewer(*m_settings, QCoreApplication::applicationFilePath()));
    // The settings remember other-files.desktop by now, so giving back without a look at the
    // present default would put that in place of third.desktop.
    installOtherEntry(QStringLiteral("third.desktop"));
    QVERIFY(xdgSetDefault(QStringLiteral("third.desktop")));
    QVERIFY(DefaultFileViewer::restoreDesktopAsDefault(*m_settings));
    QCOMPARE(xdgQuery(), QStringLiteral("third.desktop"));
}

// A core application object is needed for applicationFilePath(), but no display.
QTEST_GUILESS_MAIN(TestDefaultFileViewer)
#include "tst_defaultfileviewer.moc"
