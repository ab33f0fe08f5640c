/*
 * Checks the steps from an entry's text to a launch: splitting the Exec value into words,
 * replacing the percent codes in those words, and planning a whole entry as a launch, a link or a
 * refusal. The first two run alone on tables of strings and lists, while the last takes full text
 * and so covers groups, keys and value escapes as well. Finding a program by name and checking a
 * path are passed in as functions, so the results don't hang on what is installed. Where a row
 * expects a refusal, its other wanted columns are empty.
 */
#include "platform/DesktopEntry.h"

#include <QTest>

#include <variant>

// How a .desktop entry's Exec line becomes a program and its arguments, with no shell: the
// quoting and escapes of the freedesktop.org rules, the field codes of a launch without files,
// and the keys around it (Type, TryExec, Path, Terminal).
class TestDesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execLinesSplitByTheRules_data();
    void execLinesSplitByTheRules();
    void fieldCodesWithoutFiles_data();
    void fieldCodesWithoutFiles();
    void entriesPlanTheirLaunch_data();
    void entriesPlanTheirLaunch();
};

namespace {

// Any bare name is found in /usr/bin, except "missing".
QString fakePath(const QString &name)
{
    // An empty string stands for "not found"; "editor" gives /usr/bin/editor.
    return name == QStringLiteral("missing") ? QString() : QStringLiteral("/usr/bin/") + name;
}

// Puts the keys between a comment line and a second group. That group's Exec is /bin/false, so a
// reader that ran on past the end of the main group would show up as a wrong program.
QByteArray entryText(const QByteArray &keys)
{
    return "# comment\n[Desktop Entry]\n" + keys + "\n[Desktop Action other]\nExec=/bin/false\n";
}

} // namespace

// The strings are Exec values whose value escapes are already undone, so a backslash here belongs
// to the quoting alone.
void TestDesktopEntry::execLinesSplitByTheRules_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("plain words") << "tool --flag value" << true << QStringList{"tool", "--flag", "value"};
    // The blank at the end must not add an empty last argument.
    QTest::newRow("runs of spaces and tabs") << "tool  a\tb " << true << QStringList{"tool", "a", "b"};
    QTest::newRow("quoted argument keeps its spaces") << R"(tool "two words" x)" << true
                                                      << QStringList{"tool", "two words", "x"};
    // Each of the four pairs loses its backslash: a\"b\`c\$d\\e is read as a"b`c$d\e.
    QTest::newRow("escapes inside quotes") << R"(tool "a\"b\`c\$d\\e")" << true << QStringList{"tool", "a\"b`c$d\\e"};
    QTest::newRow("shell characters inside quotes are plain text")
        << R"(tool "x; rm -rf ~ | y > z")" << true << QStringList{"tool", "x; rm -rf ~ | y > z"};
    // Quotes with nothing between them still make an argument, unlike a run of blanks.
    QTest::newRow("empty quoted argument") << R"(tool "" x)" << true << QStringList{"tool", "", "x"};
    // Quotes may open in the middle of a word; the parts before and inside them join into one
    // argument.
    QTest::newRow("quotes joined to a word") << R"(tool --name="a b")" << true << QStringList{"tool", "--name=a b"};
    // Only a shell could read these; they never reach one.
    QTest::newRow("semicolon outside quotes") << "tool; rm x" << false << QStringList();
    QTest::newRow("pipe outside quotes") << "tool | sh" << false << QStringList();
    QTest::newRow("dollar outside quotes") << "tool $HOME" << false << QStringList();
    QTest::newRow("backquote outside quotes") << "tool `id`" << false << QStringList();
    QTest::newRow("single quotes") << "tool 'a b'" << false << QStringList();
    QTest::newRow("redirection") << "tool > out" << false << QStringList();
    QTest::newRow("tilde") << "~/bin/tool" << false << QStringList();
    QTest::newRow("open quote") << R"(tool "a b)" << false << QStringList();
    // In the raw string this is a backslash and the letter n, not a line feed. Only the quote,
    // backquote, dollar and backslash may follow a backslash inside quotes.
    QTest::newRow("unknown escape inside quotes") << R"(tool "a\nb")" << false << QStringList();
    // With no word there is no program to start, so this is a refusal and not an empty list.
    QTest::newRow("empty line") << "   " << false << QStringList();
}

void TestDesktopEntry::execLinesSplitByTheRules()
{
    QFETCH(QString, exec);
    QFETCH(bool, valid);
    QFETCH(QStringList, arguments);
    const std::optional<QStringList> split = DesktopEntry::splitExec(exec);
    // A failed QCOMPARE returns from the function, so the list is read below only when there is
    // one.
    QCOMPARE(split.has_value(), valid);
    if (valid)
        QCOMPARE(*split, arguments);
}

// The input is already split into words, so whatever a code brings in is not split or unquoted
// again.
void TestDesktopEntry::fieldCodesWithoutFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("expanded");

    // A word that is nothing but a file code vanishes; it must not stay behind as an empty
    // argument.
    QTest::newRow("file codes go away") << QStringList{"tool", "%f", "%F", "%u", "%U"} << true << QStringList{"tool"};
    QTest::newRow("deprecated codes go away") << QStringList{"tool", "%d", "%D", "%n", "%N", "%v", "%m"} << true
                                              << QStringList{"tool"};
    // Inside a longer word only the code is cut out and the rest stays.
    QTest::newRow("file code inside an argument") << QStringList{"tool", "--open=%f"} << true
                                                  << QStringList{"tool", "--open="};
    // The one code that makes two words of one: the option and the icon's name from the entry.
    QTest::newRow("icon becomes two arguments") << QStringList{"tool", "%i", "x"} << true
                                                << QStringList{"tool", "--icon", "app-icon", "x"};
    // "My App" and the entry's path hold blanks yet each stay within one argument, because the
    // codes are replaced after the split.
    QTest::newRow("name and location") << QStringList{"tool", "%c", "--entry=%k"} << true
                                       << QStringList{"tool", "My App", "--entry=/apps/my app.desktop"};
    QTest::newRow("percent sign") << QStringList{"tool", "100%%"} << true << QStringList{"tool", "100%"};
    QTest::newRow("unknown code") << QStringList{"tool", "%z"} << false << QStringList();
    // Nothing follows the percent sign, so it is neither a code nor a doubled sign, and the whole
    // line is refused.
    QTest::newRow("lone percent at the end") << QStringList{"tool", "50%"} << false << QStringList();
}

void TestDesktopEntry::fieldCodesWithoutFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(QStringList, expanded);
    DesktopEntry::Entry entry;
    entry.name = QStringLiteral("My App");
    entry.icon = QStringLiteral("app-icon");
    const std::optional<QStringList> result
        = DesktopEntry::expandFieldCodes(arguments, entry, QStringLiteral("/apps/my app.desktop"));
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, expanded);
}

void TestDesktopEntry::entriesPlanTheirLaunch_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("program");    // empty: refused, or a link
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("said");       // part of the refusal, or the link

    // %U disappears as there are no files, and without a Path key the folder is the one that holds
    // /apps/tool.desktop.
    QTest::newRow("bare program found on PATH, started in the entry's folder")
        << QByteArray("Type=Application\nName=Edit\nExec=editor --new-window %U") << "/usr/bin/editor"
        << QStringList{"--new-window"} << "/apps" << false << "";
    // Value escapes come first: four backslashes become two and \s becomes a blank, giving "a\\b"
    // x y. The split then turns the quoted pair into one backslash and parts x from y. In the
    // other order x and y would not be separate arguments.
    QTest::newRow("value escapes, then Exec quoting")
        << QByteArray(R"(Type=Application
Exec=/opt/tool/run "a\\\\b" x\sy)")
        << "/opt/tool/run" << QStringList{"a\\b", "x", "y"} << "/apps" << false << "";
    QTest::newRow("Path sets the folder, Terminal asks for one")
        << QByteArray("Type=Application\nExec=htop\nPath=/var/tmp\nTerminal=true") << "/usr/bin/htop" << QStringList()
        << "/var/tmp" << true << "";
    // A name with a slash is joined to the Path folder and not looked up, which would have given
    // /usr/bin/bin/start.
    QTest::newRow("relative program lies in the folder")
        << QByteArray("Type=Application\nExec=bin/start --x\nPath=/opt/game") << "/opt/game/bin/start"
        << QStringList{"--x"} << "/opt/game" << false << "";
    // Exec[de] is a key of its own, and blanks around the equals sign don't count. The lone %f
    // leaves no arguments.
    QTest::newRow("localized and other groups' keys are not read")
        << QByteArray("Type=Application\nExec[de]=/bin/false\nExec = tool  %f") << "/usr/bin/tool" << QStringList()
        << "/apps" << false << "";
    QTest::newRow("shell line refused")
        << QByteArray("Type=Application\nExec=tool && rm -rf x") << "" << QStringList() << "" << false << "not written by";
    QTest::newRow("program not installed")
        << QByteArray("Type=Application\nExec=missing --x") << "" << QStringList() << "" << false << "“missing”, which isn't installed";
    // Exec's tool would be found, so the refusal comes from TryExec alone.
    QTest::newRow("TryExec not installed")
        << QByteArray("Type=Application\nTryExec=missing\nExec=tool") << "" << QStringList() << "" << false
        << "needs “missing”";
    // Shares its wording with the refused shell line above: either way there is no usable Exec.
    QTest::newRow("no Exec") << QByteArray("Type=Application\nName=X") << "" << QStringList() << "" << false
                             << "not written by";
    QTest::newRow("no Type") << QByteArray("Exec=tool") << "" << QStringList() << "" << false << "isn't a valid";
    QTest::newRow("a directory entry") << QByteArray("Type=Directory\nName=X") << "" << QStringList() << "" << false
                                       << "isn't an application entry";
    QTest::newRow("web link") << QByteArray("Type=Link\nURL=https://example.org/a?b=1") << "" << QStringList() << ""
                              << false << "https://example.org/a?b=1";
    // A link is opened only by its web address; a file address could otherwise point at a program.
    QTest::newRow("link to a local program") << QByteArray("Type=Link\nURL=file:///usr/bin/xterm") << "" << QStringList()
                                             << "" << false << "only web links";
}

void TestDesktopEntry::entriesPlanTheirLaunch()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(bool, terminal);
    QFETCH(QString, said);
    // Every program named here counts as installed except "missing"; absolute paths are
    // checked on disk, so they go through a stand-in for the check as well.
    const DesktopEntry::Plan plan = DesktopEntry::plan(entryText(keys), QStringLiteral("/apps/tool.desktop"), fakePath,
                                                       [](const QString &path) { return !path.contains(QStringLiteral("missing")); });
    // A row that expects a refusal or a link has an empty program, so an unwanted launch fails at
    // the first comparison.
    if (const auto *launch = std::get_if<DesktopEntry::Launch>(&plan)) {
        QCOMPARE(launch->program, program);
        QCOMPARE(launch->arguments, arguments);
        QCOMPARE(launch->workingFolder, folder);
        QCOMPARE(launch->inTerminal, terminal);
        return;
    }
    QVERIFY2(program.isEmpty(), "expected a launch");
    // The address is compared whole. A row that expects a refusal fails here if it gets a link,
    // since its text is only a piece of a sentence.
    if (const auto *link = std::get_if<DesktopEntry::Link>(&plan)) {
        QCOMPARE(link->url, said);
        return;
    }
    // std::get throws if the plan holds yet another kind, which ends the case as a failure.
    const QString sentence = std::get<DesktopEntry::Refusal>(plan).sentence;
    // The sentence must open with the entry's file name alone, without its folder.
    QVERIFY2(sentence.startsWith(QStringLiteral("“tool.desktop”")), qPrintable(sentence));
    QVERIFY2(sentence.contains(said), qPrintable(sentence));
}

// No application object is created, so the code run here must not need one.
QTEST_APPLESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
