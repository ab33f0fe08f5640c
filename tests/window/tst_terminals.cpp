// Terminal applications: the chosen terminal's name, the argument lists that open a folder
// or an ssh login in each known terminal, and the targets ssh would read as options.
#include "platform/Settings.h"
#include "platform/Terminals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
};

void TestTerminals::chosenTerminalName_data()
{
    QTest::addColumn<QString>("stored"); // "(absent)" for no value
    QTest::addColumn<QString>("name");
    QTest::newRow("absent") << "(absent)" << "Terminal";
    QTest::newRow("konsole") << "konsole" << "Konsole";
    QTest::newRow("a path to kitty") << "/opt/kitty/bin/kitty" << "kitty";
    QTest::newRow("not in the table") << "urxvt" << "Terminal";
}

void TestTerminals::chosenTerminalName()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    if (stored != QLatin1String("(absent)"))
        settings.setString(QStringLiteral("terminalApp"), stored);
    QCOMPARE(terminalAppName(settings), name);
}

void TestTerminals::folderArguments_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QStringList>("ssh");
    const QString f = QStringLiteral("/srv/-odd folder");
    const QStringList ssh = {"ssh", "--", "nas"};
    QTest::newRow("gnome-terminal") << "/usr/bin/gnome-terminal" << QStringList{"--working-directory=" + f}
                                    << QStringList{"--working-directory=" + f, "--", "ssh", "--", "nas"};
    QTest::newRow("konsole") << "konsole" << QStringList{"--workdir", f}
                             << QStringList{"--workdir", f, "-e", "ssh", "--", "nas"};
    QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{"--working-directory=" + f}
                                    << QStringList{"--working-directory=" + f, "-x", "ssh", "--", "nas"};
    QTest::newRow("kitty") << "kitty" << QStringList{"--directory", f} << QStringList{"--directory", f} + ssh;
    QTest::newRow("alacritty") << "alacritty" << QStringList{"--working-directory", f}
                               << QStringList{"--working-directory", f, "-e"} + ssh;
    QTest::newRow("wezterm") << "wezterm" << QStringList{"start", "--cwd", f}
                             << QStringList{"start", "--cwd", f, "--"} + ssh;
    QTest::newRow("xterm: the working folder only") << "xterm" << QStringList{} << QStringList{"-e"} + ssh;
    QTest::newRow("the desktop's default") << "x-terminal-emulator" << QStringList{} << QStringList{"-e"} + ssh;
}

void TestTerminals::folderArguments()
{
    QFETCH(QString, program);
    QFETCH(QStringList, folder);
    QFETCH(QStringList, ssh);
    QCOMPARE(terminalArguments(program, QStringLiteral("/srv/-odd folder")), folder);
    QCOMPARE(terminalCommandArguments(program, QStringLiteral("/srv/-odd folder"), *sshLoginCommand(QStringLiteral("nas"))),
             ssh);
}

void TestTerminals::sshTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a host alias") << "nas" << true;
    QTest::newRow("user at host") << "anna@backup.example.org" << true;
    QTest::newRow("an alias with a quote") << "bob's laptop" << true;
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
    if (allowed)
        QCOMPARE(*command, (QStringList{QStringLiteral("ssh"), QStringLiteral("--"), target}));
}

void TestTerminals::sshLoginStartsTheChosenTerminal()
{
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("konsole"));
    {
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("terminalApp"), fake);
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString program;
    QStringList arguments;
    QString workingFolder;
    const TerminalLauncher record = [&](const QString &p, const QStringList &a, const QString &w) {
        program = p;
        arguments = a;
        workingFolder = w;
        return true;
    };
    QVERIFY(sshInTerminal(QStringLiteral("bob's laptop"), settings, record));
    QCOMPARE(program, fake);
    QCOMPARE(arguments.mid(arguments.indexOf(QStringLiteral("-e"))),
             (QStringList{"-e", "ssh", "--", "bob's laptop"}));
    QVERIFY(!workingFolder.isEmpty());
    // No script is written for the login.
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);

    program.clear();
    QVERIFY(!sshInTerminal(QStringLiteral("-oProxyCommand=x"), settings, record));
    QVERIFY(program.isEmpty());

    QVERIFY(openTerminalIn(QStringLiteral("/srv"), settings, record));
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
    qputenv("PATH", dir.path().toLocal8Bit());
    int launches = 0;
    const bool opened = openTerminalIn(QStringLiteral("/srv"), settings, [&](const QString &, const QStringList &, const QString &) {
        ++launches;
        return true;
    });
    qputenv("PATH", path);
    if (QFile::exists(QStringLiteral("/usr/local/bin/xterm")) || QFile::exists(QStringLiteral("/opt/local/bin/xterm")))
        QSKIP("a terminal lives in a folder searched beside PATH");
    QVERIFY(!opened);
    QCOMPARE(launches, 0);
    QVERIFY(installedTerminalApps().size() <= terminalApps().size());
}

QTEST_GUILESS_MAIN(TestTerminals)
#include "tst_terminals.moc"
