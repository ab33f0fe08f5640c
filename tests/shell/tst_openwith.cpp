/*
 * Runs the Open With menu against a made-up desktop: .desktop files, a mimeinfo.cache and a
 * mimeapps.list written into private folders, which GIO then reads as its own. initTestCase writes
 * all of them once, and the tests share that set through FileOpener::system(), directly or by way
 * of a MenuDataCache, so the files have to be there before the first lookup. The launch test goes
 * the whole way: it builds the menu, runs an entry and reads back the arguments a real shell
 * script received.
 */
#include "platform/FileOpener.h"
#include "shell/ContextMenuHooks.h"
#include "shell/MenuDataCache.h"
#include "shell/OpenWithMenu.h"
#include "TestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// GIO sees only the applications of this test: a private XDG_DATA_HOME (the isolated run's)
// and XDG_DATA_DIRS pointing at a folder with nothing but the MIME database, set before
// GIO's first look.
class TestOpenWith : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultFirstAndAtMostTwelve();
    void launchesWithEveryFileAsOneArgument();
    void menuForAFolderAndCaching();

private:
    void writeApp(const QString &id, const QString &name, const QString &mime, const QString &exec = QStringLiteral("true %F"));
    QString m_applications;
    QTemporaryDir m_dir;
};

void TestOpenWith::writeApp(const QString &id, const QString &name, const QString &mime, const QString &exec)
{
    // The values go in unescaped, so a newline in `exec` starts a further key. The three-argument
    // arg() fills all markers in one pass and leaves a "%" inside a value alone, such as the %F of
    // an Exec line.
    writeFile(m_applications + '/' + id,
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3;\n").arg(name, exec, mime).toUtf8());
}

void TestOpenWith::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Applications and defaults are written below this folder, so a run outside the isolated one
    // stops here, before it can add fake editors to somebody's real desktop.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY2(dataHome.contains(QLatin1String("velto-test")), "runs only isolated");
    // The system's MIME database stays in sight; its applications do not.
    qputenv("XDG_DATA_DIRS", m_dir.filePath("system").toUtf8());
    QDir().mkpath(m_dir.filePath("system"));
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), m_dir.filePath("system/mime")));
    m_applications = dataHome + QStringLiteral("/applications");
    // Fourteen editors of plain text; the one named in mimeapps.list is the default.
    for (int i = 1; i <= 14; ++i)
        writeApp(QStringLiteral("editor%1.desktop").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Editor %1").arg(i),
                 QStringLiteral("text/plain"));
    // The newline ends the Exec line and adds NoDisplay=true: fifteen applications claim
    // text/plain, and fourteen may be offered.
    writeApp(QStringLiteral("hidden.desktop"), QStringLiteral("Hidden"), QStringLiteral("text/plain"),
             QStringLiteral("true %F\nNoDisplay=true"));
    writeApp(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("image/png"));
    writeApp(QStringLiteral("folders.desktop"), QStringLiteral("Folder Tool"), QStringLiteral("inode/directory"));
    const QString recorder = m_dir.filePath("record.sh");
    // One argument per line, so a file name split at its spaces would show as extra lines.
    writeFile(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
    QVERIFY(setMode(recorder, 0755));
    // No shell runs an Exec line, so env has to set RECORD for the script. The paths stand
    // unquoted and must hold no spaces.
    writeApp(QStringLiteral("recorder.desktop"), QStringLiteral("Recorder"), QStringLiteral("image/png"),
             QStringLiteral("env RECORD=") + m_dir.filePath("args") + ' ' + recorder + QStringLiteral(" %F"));
    // The index update-desktop-database writes on a desktop; GIO looks types up in it.
    QByteArray cache("[MIME Cache]\ntext/plain=");
    // The padded number has to match the file names written above: 1 gives editor01.desktop, 14
    // gives editor14.desktop.
    for (int i = 1; i <= 14; ++i)
        cache += QStringLiteral("editor%1.desktop;").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    // hidden.desktop is indexed like the others, so when it is left out, its NoDisplay key is the
    // reason.
    cache += "hidden.desktop;\nimage/png=viewer.desktop;recorder.desktop;\ninode/directory=folders.desktop;\n";
    writeFile(m_applications + QStringLiteral("/mimeinfo.cache"), cache);
    // editor09 is in the middle of the index, so it comes first only if the default is moved to
    // the front.
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\ntext/plain=editor09.desktop\n");
}

void TestOpenWith::defaultFirstAndAtMostTwelve()
{
    const QList<DesktopApplication> all = FileOpener::system().applicationsFor(QStringLiteral("text/plain"));
    QCOMPARE(all.size(), 14); // the NoDisplay entry is left out
    QCOMPARE(all.first().id, QStringLiteral("editor09.desktop"));
    QVERIFY(all.first().isDefault);
    QVERIFY(std::none_of(all.begin() + 1, all.end(), [](const DesktopApplication &a) { return a.isDefault; }));
    QCOMPARE(all.count(all.first()), 1);

    MenuDataCache cache(FileOpener::system(), m_dir.filePath("no-ssh-config"));
    const QList<DesktopApplication> offered = cache.openWithApps(QStringLiteral("text/plain"));
    QCOMPARE(offered.size(), MenuDataCache::maxApplications);
    // The cache cuts the same list after twelve: the default stays first and the last two are
    // dropped.
    QCOMPARE(offered, all.mid(0, 12));
}

void TestOpenWith::launchesWithEveryFileAsOneArgument()
{
    const QString first = m_dir.filePath("a picture with spaces.png");
    // Quotes, a variable and a semicolon come through unchanged only if no shell reads the path on
    // its way.
    const QString second = m_dir.filePath("it's \"quoted\" $HOME;.png");
    touch(first);
    touch(second);
    auto hooks = std::make_shared<ContextMenuHooks>();
    MenuDataCache cache(FileOpener::system(), m_dir.filePath("no-ssh-config"));
    hooks->cache = &cache;
    QStringList told;
    hooks->tell = [&told](const QString &message) { told.append(message); };
    const std::optional<MenuEntry> menu = OpenWithMenu::entry({first, second}, false, hooks);
    QVERIFY(menu);
    QCOMPARE(menu->currentTitle(), QStringLiteral("Open With"));
    QStringList titles;
    for (const MenuEntry &entry : menu->entries)
        titles.append(entry.kind == MenuEntry::Kind::divider ? QStringLiteral("-") : entry.currentTitle());
    // The desktop's default for PNG comes first; with none set in mimeapps.list GIO picks one.
    const QString defaultName = FileOpener::system().applicationsFor(QStringLiteral("image/png")).first().name;
    QCOMPARE(titles.first(), defaultName);
    // A set, because either application may be the first; the line above ties the first title to
    // the default.
    QCOMPARE(QSet<QString>(titles.begin(), titles.begin() + 2), (QSet<QString>{"Recorder", "Viewer"}));
    QCOMPARE(titles.mid(2), (QStringList{"-", "Other Application\u2026"}));
    // Nothing to choose from without the window's chooser.
    QVERIFY(!menu->entries.last().isEnabled());
    // The titles compared above include Recorder, so the search cannot end at end().
    const auto recorder = std::find_if(menu->entries.begin(), menu->entries.end(),
                                       [](const MenuEntry &e) { return e.currentTitle() == QLatin1String("Recorder"); });
    recorder->run();
    // The script is a process of its own, and its file may be absent or half written at first,
    // hence the polling for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(readExact(m_dir.filePath("args")), (first + '\n' + second + '\n').toUtf8(), 20000);
    QCOMPARE(told, QStringList());
}

void TestOpenWith::menuForAFolderAndCaching()
{
    auto hooks = std::make_shared<ContextMenuHooks>();
    MenuDataCache cache(FileOpener::system(), m_dir.filePath("no-ssh-config"));
    hooks->cache = &cache;
    const std::optional<MenuEntry> folder = OpenWithMenu::entry({m_dir.path()}, true, hooks);
    QVERIFY(folder);
    QCOMPARE(folder->entries.first().currentTitle(), QStringLiteral("Folder Tool"));
    // Without files there is no entry at all, not an empty submenu.
    QVERIFY(!OpenWithMenu::entry({}, false, hooks));
    // One kind, one cache entry: an upper-case extension is the same kind.
    QCOMPARE(MenuDataCache::contentType(QStringLiteral("/x/A.TXT"), false), MenuDataCache::contentType(QStringLiteral("/y/b.txt"), false));
    QCOMPARE(MenuDataCache::contentType(QStringLiteral("/x/noext"), false), QStringLiteral("application/octet-stream"));
}

QTEST_GUILESS_MAIN(TestOpenWith)
#include "tst_openwith.moc"
