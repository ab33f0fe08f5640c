// Terminal applications: the chosen terminal's name, the argument lists that open a folder
// or an ssh login in each known terminal, and the targets ssh would read as options.
#include "platform/FileNames.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <sys/stat.h>

// Tests the terminal functions at three depths. The argument builders are compared as plain lists,
// the open and login calls run against a launcher that only records what it is given, and the last
// tests start real shell scripts posing as terminals. Tests that need a chosen terminal write its
// name or path to the terminalApp key of a Settings file in a temporary folder before the call, so
// the user's own settings play no part. A script's file name matters, because it selects which
// terminal's options are used.
class TestTerminals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chosenTerminalName_data();
    void chosenTerminalName();
    void folderArguments_data();
    void folderArguments();
    void sshTargets_data();
    void sshTargets();
    void sshLoginStartsTheChosenTerminal();
    void openInTerminalFallsBackOrFails();
    void aTerminalThatEndsAtOnceIsSaid_data();
    void aTerminalThatEndsAtOnceIsSaid();
    void terminalStartsInTheExactFolder_data();
    void terminalStartsInTheExactFolder();
};

void TestTerminals::chosenTerminalName_data()
{
    QTest::addColumn<QString>("stored"); // "(absent)" for no value
    QTest::addColumn<QString>("name");
    QTest::newRow("absent") << "(absent)" << "Terminal";
    QTest::newRow("konsole") << "konsole" << "Konsole";
    // A full path is matched by its last part, here "kitty".
    QTest::newRow("a path to kitty") << "/opt/kitty/bin/kitty" << "kitty";
    // An unknown program gets the same general name as no choice at all.
    QTest::newRow("not in the table") << "urxvt" << "Terminal";
}

void TestTerminals::chosenTerminalName()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    // The marker is not stored, so this row tests a key that is really missing.
    if (stored != QLatin1String("(absent)"))
        settings.setString(QStringLiteral("terminalApp"), stored);
    QCOMPARE(terminalAppName(settings), name);
}

// Each row gives the list for opening a folder and the list for an ssh login there. The folder
// name has a space and a dash, which must arrive unquoted and unchanged inside one argument.
void TestTerminals::folderArguments_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QStringList>("ssh");
    const QString f = QStringLiteral("/srv/-odd folder");
    const QStringList ssh = {"ssh", "--", "nas"};
    // The first "--" ends the terminal's own options and the second ends those of ssh.
    QTest::newRow("gnome-terminal") << "/usr/bin/gnome-terminal" << QStringList{"--working-directory=" + f}
                                    << QStringList{"--working-directory=" + f, "--", "ssh", "--", "nas"};
    QTest::newRow("konsole") << "konsole" << QStringList{"--workdir", f}
                             << QStringList{"--workdir", f, "-e", "ssh", "--", "nas"};
    QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{"--working-directory=" + f}
                                    << QStringList{"--working-directory=" + f, "-x", "ssh", "--", "nas"};
    // kitty takes the command straight after its options, with no separator.
    QTest::newRow("kitty") << "kitty" << QStringList{"--directory", f} << QStringList{"--directory", f} + ssh;
    QTest::newRow("alacritty") << "alacritty" << QStringList{"--working-directory", f}
                               << QStringList{"--working-directory", f, "-e"} + ssh;
    QTest::newRow("wezterm") << "wezterm" << QStringList{"start", "--cwd", f}
                             << QStringList{"start", "--cwd", f, "--"} + ssh;
    // There is no folder option here, so the folder list is empty and the folder can only be
    // passed on as the process's working folder.
    QTest::newRow("xterm: the working folder only") << "xterm" << QStringList{} << QStringList{"-e"} + ssh;
    QTest::newRow("the desktop's default") << "x-terminal-emulator" << QStringList{} << QStringList{"-e"} + ssh;
}

void TestTerminals::folderArguments()
{
    QFETCH(QString, program);
    QFETCH(QStringList, folder);
    QFETCH(QStringList, ssh);
    QCOMPARE(terminalArguments(program, QStringLiteral("/srv/-odd folder")), folder);
    // Dereferencing the optional is fine for "nas", a target that the sshTargets table expects to
    // be accepted.
    QCOMPARE(terminalCommandArguments(program, QStringLiteral("/srv/-odd folder"), *sshLoginCommand(QStringLiteral("nas"))),
             ssh);
}

void TestTerminals::sshTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a host alias") << "nas" << true;
    QTest::newRow("user at host") << "anna@backup.example.org" << true;
    // A quote needs no escaping, since the target is passed as one argument and not as shell text.
    QTest::newRow("an alias with a quote") << "bob's laptop" << true;
    // A target with a leading dash is refused outright, even though the built command also puts
    // "--" before the target.
    QTest::newRow("an option in disguise") << "-oProxyCommand=touch /tmp/pwned" << false;
    QTest::newRow("a bare dash") << "-" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a line break") << "nas\nrm -rf ~" << false;
}

void TestTerminals::sshTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    const std::optional<QStringList> command = sshLoginCommand(target);
    QCOMPARE(command.has_value(), allowed);
    // The command exists only for an allowed target, so it is read only then.
    if (allowed)
        QCOMPARE(*command, (QStringList{QStringLiteral("ssh"), QStringLiteral("--"), target}));
}

void TestTerminals::sshLoginStartsTheChosenTerminal()
{
    QTemporaryDir dir;
    // The name "konsole" makes the code pick Konsole's options, "--workdir" and "-e", which the
    // checks below expect.
    const QString fake = dir.filePath(QStringLiteral("konsole"));
    {
        // The inner scope closes the file, so its contents are on disk before it is used as a
        // program.
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("terminalApp"), fake);
    // Taken after this test's own folder exists, so that folder is in both listings and only a new
    // entry would make them differ.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString program;
    QStringList arguments;
    QString workingFolder;
    // Stands in for starting a process: it keeps the three values and reports success, so nothing
    // is really run.
    const TerminalLauncher record = [&](const QString &p, const QStringList &a, const QString &w) {
        program = p;
        arguments = a;
        workingFolder = w;
        return true;
    };
    QVERIFY(sshInTerminal(QStringLiteral("bob's laptop"), settings, record));
    QCOMPARE(program, fake);
    // Only the part from "-e" on is compared; the start folder before it is left open and merely
    // has to be non-empty.
    QCOMPARE(arguments.mid(arguments.indexOf(QStringLiteral("-e"))),
             (QStringList{"-e", "ssh", "--", "bob's laptop"}));
    QVERIFY(!workingFolder.isEmpty());
    // No script is written for the login.
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);

    // Cleared so that a launch of the refused target would show up as a program name.
    program.clear();
    QVERIFY(!sshInTerminal(QStringLiteral("-oProxyCommand=x"), settings, record));
    QVERIFY(program.isEmpty());

    QVERIFY(openTerminalIn(QStringLiteral("/srv"), settings, record));
    // Konsole is told the folder twice, as an option and as the working folder of its process.
    QCOMPARE(arguments, (QStringList{QStringLiteral("--workdir"), QStringLiteral("/srv")}));
    QCOMPARE(workingFolder, QStringLiteral("/srv"));
}

void TestTerminals::openInTerminalFallsBackOrFails()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("terminalApp"), dir.filePath(QStringLiteral("missing-terminal")));
    // With PATH holding no terminal at all, nothing starts and the caller hears so.
    const QByteArray path = qgetenv("PATH");
    // The temporary folder contains no program, so a search through PATH finds neither the chosen
    // terminal nor another one.
    qputenv("PATH", dir.path().toLocal8Bit());
    int launches = 0;
    // The launcher would report success, so a false result can only mean that it was not called.
    const bool opened = openTerminalIn(QStringLiteral("/srv"), settings, [&](const QString &, const QStringList &, const QString &) {
        ++launches;
        return true;
    });
    // Restored before any check, because a failing check returns from the function and would leave
    // the changed PATH to the tests after it.
    qputenv("PATH", path);
    if (QFile::exists(QStringLiteral("/usr/local/bin/xterm")) || QFile::exists(QStringLiteral("/opt/local/bin/xterm")))
        QSKIP("a terminal lives in a folder searched beside PATH");
    QVERIFY(!opened);
    QCOMPARE(launches, 0);
    QVERIFY(installedTerminalApps().size() <= terminalApps().size());
}

// The chosen terminal is a stand-in script: one that ends at once with an error is said in
// its own words; one that keeps running, or ends well, is not.
void TestTerminals::aTerminalThatEndsAtOnceIsSaid_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("said"); // "" when nothing is said
    // What the script writes to its error output becomes the last part of the message.
    QTest::newRow("no display") << QByteArray("echo \"xterm: Xt error: Can't open display: :99\" >&2\nexit 1\n")
                                << "Velto couldn't open a terminal. xterm stopped at once: xterm: Xt error: Can't open display: :99";
    // With no output to quote, the message falls back to the exit status.
    QTest::newRow("silent failure") << QByteArray("exit 4\n")
                                    << "Velto couldn't open a terminal. xterm stopped at once: it ended with status 4";
    QTest::newRow("hands over and ends well") << QByteArray("exit 0\n") << "";
    // Still running after the start counts as opened, and the script also ends with status 0
    // later.
    QTest::newRow("keeps running") << QByteArray("sleep 2\n") << "";
}

void TestTerminals::aTerminalThatEndsAtOnceIsSaid()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, said);
    QTemporaryDir dir;
    // The file name "xterm" is also the name that the expected messages give for the terminal.
    const QString terminal = dir.filePath(QStringLiteral("xterm"));
    QFile file(terminal);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    // Closing writes out the buffered script. It also has to come before the start, since Linux
    // refuses to execute a file that is still open for writing.
    file.close();
    QVERIFY(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("terminalApp"), terminal);
    QFuture<QString> opened = openTerminalWatched(dir.path(), settings);
    // This blocks without running the thread's event loop, so the result must not depend on events
    // delivered here.
    opened.waitForFinished();
    QCOMPARE(opened.result(), said);
    // An ssh login in that terminal (a server row's "Open in") is told the same way.
    QFuture<QString> login = sshInTerminalWatched(QStringLiteral("pi"), settings);
    login.waitForFinished();
    QCOMPARE(login.result(), said);
}

// A real terminal stand-in records the folder it was started in (and the arguments naming
// it): for a name that is not UTF-8 that is the folder itself, never its "\uFFFD" twin, and
// the terminal starts also when no twin exists.
void TestTerminals::terminalStartsInTheExactFolder_data()
{
    QTest::addColumn<QString>("terminal"); // the stand-in's program name
    QTest::addColumn<QByteArray>("name");  // the folder's name, as bytes
    QTest::addColumn<bool>("twin");        // its lossy twin exists beside it
    // The two stand for the two ways of passing a folder: xterm gets it only as the working
    // folder, konsole also in its arguments.
    for (const char *terminal : {"xterm", "konsole"}) {
        const QString t = QString::fromLatin1(terminal);
        // The lone byte E9 is shown as U+FFFD, so the twin is a different folder whose name ends
        // in the bytes EF BF BD. Starting there would look like success, which is why the twin is
        // created.
        QTest::addRow("%s: a byte that is not UTF-8, its twin beside it", terminal) << t << QByteArray("caf\xe9") << true;
        // Without a twin, a lossy name would point to no folder at all.
        QTest::addRow("%s: a byte that is not UTF-8, no twin", terminal) << t << QByteArray("x\xff y") << false;
        // This name is valid UTF-8, so it has no lossy form and must simply pass through
        // unchanged.
        QTest::addRow("%s: skull U+1F480", terminal) << t << QByteArray("\xf0\x9f\x92\x80 skull") << false;
        // F4 8F BF BF is the valid encoding of U+10FFFF; only the 80 after it is stray.
        QTest::addRow("%s: last code point beside a stray byte", terminal) << t << QByteArray("\xf4\x8f\xbf\xbf\x80") << true;
        QTest::addRow("%s: a dash and a quote", terminal) << t << QByteArray("-it's") << false;
    }
}

void TestTerminals::terminalStartsInTheExactFolder()
{
    QFETCH(QString, terminal);
    QFETCH(QByteArray, name);
    QFETCH(bool, twin);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Given a null buffer, realpath allocates the result, so it is copied into a QByteArray and
    // then freed.
    char *real = ::realpath(QFile::encodeName(dir.path()).constData(), nullptr); // pwd -P resolves links
    QVERIFY(real);
    const QByteArray base(real);
    ::free(real);
    const QByteArray folder = base + '/' + name;
    // Created from the raw bytes, so that the name on disk does not depend on the conversion under
    // test.
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    // The twin's name is the shown form of the folder written back as UTF-8, as a careless
    // conversion would produce it.
    if (twin)
        QCOMPARE(::mkdir(FileNames::shown(FileNames::fromKernel(folder)).toUtf8().constData(), 0700), 0);

    // The stand-in writes its physical working folder, then its arguments, a line each.
    const QString report = dir.filePath(QStringLiteral("report"));
    const QString fake = dir.filePath(terminal);
    {
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes to a ".new" file and renames it when done. The rename within one
        // folder is atomic, so once the report exists it is complete and the wait below can't read
        // half of it.
        file.write("#!/bin/sh\n{ pwd -P; for a; do printf '%s\\n' \"$a\"; done; } >'" + QFile::encodeName(report)
                   + ".new' && mv '" + QFile::encodeName(report) + ".new' '" + QFile::encodeName(report) + "'\n");
    }
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("terminalApp"), fake);

    // The real launcher is used here, because only a started process can tell which folder it
    // landed in.
    QVERIFY(openTerminalIn(FileNames::fromKernel(folder), settings, systemTerminalLauncher()));
    // The terminal runs on its own after the call returns, so its report is polled for, up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 30'000);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Compared as bytes, since decoding could make the folder and its twin look alike.
    QCOMPARE(lines.value(0), folder);
    if (terminal == QLatin1String("konsole"))
        QCOMPARE(lines.mid(1, 2), (QList<QByteArray>{"--workdir", folder}));
}

QTEST_GUILESS_MAIN(TestTerminals)
#include "tst_terminals.moc"
