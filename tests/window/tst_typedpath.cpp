// The path bar's crumbs as paths, and where typed text leads: against the pane's folder,
// never the process's working directory; "~" only as the first component.
#include "TestSupport.h"

#include "browser/Location.h"
#include "platform/FileNames.h"
#include "window/CrumbTrail.h"
#include "window/TypedPath.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

// Runs the path functions on rows of sample text. Qt Test calls a slot once for each row of the
// _data slot with the same name, and QFETCH finds a column by its name and type, so both halves
// must change together. Crumbs, resolution, start text and user names are compared as plain
// strings. Inspection and user homes also need real folders and accounts: they fill temporary
// folders, wait for the asynchronous result and then compare kind and path.
class TestTypedPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crumbs_data();
    void crumbs();
    void selectionCrumbs_data();
    void selectionCrumbs();
    void resolution_data();
    void resolution();
    void startText_data();
    void startText();
    void inspection_data();
    void inspection();
    void userNames_data();
    void userNames();
    void userHomes_data();
    void userHomes();
};

void TestTypedPath::crumbs_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("root holds one crumb") << "/" << QStringList{"/"};
    QTest::newRow("home two levels down") << "/home/al" << QStringList{"/", "/home", "/home/al"};
    // The single dot is dropped, data and the two dots after it cancel out, and the last slash
    // goes, which leaves /srv/media; the crumbs are then its prefixes from the root down.
    QTest::newRow("trailing slash and dots standardized") << "/srv/./data/../media/" << QStringList{"/", "/srv", "/srv/media"};
    // A lone byte 0xE9 is not valid UTF-8, so fromKernel builds the QString from the raw bytes; a
    // plain literal would be decoded as UTF-8 and lose the byte.
    const QString notUtf8 = FileNames::fromKernel("/srv/caf\xe9");
    QTest::newRow("a name that is not UTF-8 keeps its byte") << notUtf8 + "/x" << QStringList{"/", "/srv", notUtf8, notUtf8 + "/x"};
}

void TestTypedPath::crumbs()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QCOMPARE(crumbTrail(folder), expected);
}

// The expected trail starts one level below the folder and ends at the selected item. It is empty
// unless exactly one item is selected and that item lies below the folder.
void TestTypedPath::selectionCrumbs_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");
    const QString f = QStringLiteral("/home/al");
    QTest::newRow("nothing selected") << QStringList{} << f << QStringList{};
    QTest::newRow("two selected") << QStringList{f + "/a/x", f + "/b"} << f << QStringList{};
    QTest::newRow("item of the folder itself") << QStringList{f + "/a"} << f << QStringList{f + "/a"};
    QTest::newRow("three levels below") << QStringList{f + "/a/b/c.txt"} << f
                                       << QStringList{f + "/a", f + "/a/b", f + "/a/b/c.txt"};
    QTest::newRow("the folder itself") << QStringList{f} << f << QStringList{};
    QTest::newRow("outside the folder") << QStringList{"/etc/hosts"} << f << QStringList{};
    // /home/alice/x begins with the text /home/al, so comparing bare prefixes would take it for an
    // item of the folder; the match has to end at a slash.
    QTest::newRow("a sibling that shares the prefix") << QStringList{"/home/alice/x"} << f << QStringList{};
    // The root already ends in a slash. Adding another before comparing would look for //, and
    // /etc/hosts would not match.
    QTest::newRow("below the root") << QStringList{"/etc/hosts"} << "/" << QStringList{"/etc", "/etc/hosts"};
}

void TestTypedPath::selectionCrumbs()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QCOMPARE(selectionCrumbTrail(QSet<QString>(selection.begin(), selection.end()), folder), expected);
}

void TestTypedPath::resolution_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder, "B" for the base
    QTest::newRow("a bare name is in the pane's folder") << "docs" << "B/docs";
    QTest::newRow("relative with dots") << "docs/../other/./x" << "B/other/x";
    QTest::newRow("up") << ".." << "/srv";
    QTest::newRow("tilde") << "~" << "~";
    QTest::newRow("tilde with a path") << "~/Music/x" << "~/Music/x";
    // The blanks have to go before the tilde is looked at, or the text would count as a name that
    // starts with a space.
    QTest::newRow("tilde with blanks around") << " \t~/Music \t" << "~/Music";
    // resolveTypedPath leaves user names alone and gives /srv/base/~al here; finding another
    // user's home is left to the inspection, which userHomes covers.
    QTest::newRow("tilde with a name is a name here") << "~al" << "B/~al";
    QTest::newRow("tilde inside is a name") << "a/~/b" << "B/a/~/b";
    QTest::newRow("absolute stays") << "/etc/./hosts" << "/etc/hosts";
    QTest::newRow("file URL") << "file:///tmp/a%20b" << "/tmp/a b";
    QTest::newRow("a name that is not UTF-8") << FileNames::fromKernel("caf\xe9/x") << FileNames::fromKernel("B/caf\xe9/x");
    // %E9 decodes to one byte, which must come out in the same form that fromKernel gives it, or
    // the path would name another file.
    QTest::newRow("file URL of a byte that is not UTF-8") << "file:///tmp/caf%E9" << FileNames::fromKernel("/tmp/caf\xe9");
}

void TestTypedPath::resolution()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString base = QStringLiteral("/srv/base");
    const QString home = Paths::homeFolder();
    // Only the first character is a placeholder: ~/Music/x becomes the home folder plus /Music/x,
    // and B/docs becomes /srv/base/docs. Expectations that start with a slash stay as written.
    if (expected.startsWith(QLatin1Char('~')))
        expected = home + expected.mid(1);
    else if (expected.startsWith(QLatin1Char('B')))
        expected = base + expected.mid(1);
    QCOMPARE(resolveTypedPath(text, base), expected);
}

void TestTypedPath::startText_data()
{
    QTest::addColumn<Location>("location");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");
    const QString home = Paths::homeFolder();
    QTest::newRow("home") << Location::folder(home) << "~" << home;
    QTest::newRow("inside home") << Location::folder(home + "/Music") << "~/Music" << home + "/Music";
    QTest::newRow("elsewhere") << Location::folder("/etc") << "/etc" << "/etc";
    // A result list has no folder of its own, so text and base both fall back to the home folder,
    // not to the folder of the found file.
    QTest::newRow("result list") << Location::results("Found", {"/etc/hosts"}) << "~" << home;
}

void TestTypedPath::startText()
{
    QFETCH(Location, location);
    QFETCH(QString, text);
    QFETCH(QString, base);
    QCOMPARE(typedPathStartText(location), text);
    QCOMPARE(typedPathBase(location), base);
}

void TestTypedPath::inspection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TypedPathTarget::Kind>("kind");
    QTest::addColumn<QString>("path"); // relative to the pane's folder
    using K = TypedPathTarget::Kind;
    QTest::newRow("folder by name") << "docs" << K::folder << "docs";
    QTest::newRow("file by name") << "docs/a.txt" << K::file << "docs/a.txt";
    QTest::newRow("link to a folder") << "to-docs" << K::folder << "to-docs";
    QTest::newRow("a folder whose name is not UTF-8") << FileNames::fromKernel("caf\xe9") << K::folder
                                                      << FileNames::fromKernel("caf\xe9");
    QTest::newRow("a file inside it") << FileNames::fromKernel("caf\xe9/n\xf6te") << K::file
                                      << FileNames::fromKernel("caf\xe9/n\xf6te");
    // In UTF-8 this name takes the two bytes C3 A9 for its last letter, while the folder on disk
    // has the single byte E9, so the lookup must fail.
    QTest::newRow("the same name as UTF-8 is another") << "caf\u00e9" << K::missing << "caf\u00e9";
    QTest::newRow("missing, though the working directory has it") << "only-in-cwd" << K::missing << "only-in-cwd";
    QTest::newRow("blank text") << "  " << K::missing << "";
}

void TestTypedPath::inspection()
{
    QFETCH(QString, text);
    QFETCH(TypedPathTarget::Kind, kind);
    QFETCH(QString, path);
    QTemporaryDir pane;
    QTemporaryDir elsewhere;
    touch(pane.filePath("docs/a.txt"));
    QVERIFY(QFile::link(pane.filePath("docs"), pane.filePath("to-docs")));
    const QString notUtf8 = pane.filePath(FileNames::fromKernel("caf\xe9"));
    QCOMPARE(::mkdir(FileNames::toKernel(notUtf8).constData(), 0755), 0);
    QVERIFY(writeExact(notUtf8 + FileNames::fromKernel("/n\xf6te"), {}));
    QVERIFY(QDir(elsewhere.path()).mkpath("only-in-cwd"));
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process. It is put back before the comparisons
    // below, because a failing QCOMPARE returns at once and would leave later rows in a deleted
    // folder.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const TypedPathTarget target = inspectTypedPathLater(text, pane.path()).result();
    QDir::setCurrent(before);
    QCOMPARE(target.kind, kind);
    QCOMPARE(target.path, standardizedPath(pane.filePath(path)));
}

void TestTypedPath::userNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("user"); // empty: none
    QTest::newRow("tilde alone") << "~" << "";
    QTest::newRow("own home") << "~/x" << "";
    QTest::newRow("a user") << "~al" << "al";
    QTest::newRow("a user with blanks around") << " \t~al/x " << "al";
    QTest::newRow("a path under a user") << "~al/b/c" << "al";
    QTest::newRow("tilde inside") << "a/~al" << "";
    QTest::newRow("absolute") << "/home/al" << "";
}

void TestTypedPath::userNames()
{
    QFETCH(QString, text);
    QFETCH(QString, user);
    QCOMPARE(typedUserName(text).value_or(QString()), user);
}

void TestTypedPath::userHomes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TypedPathTarget::Kind>("kind");
    QTest::addColumn<QString>("path"); // "ME" for the running user's home, "B" for the pane's folder
    QTest::addColumn<QString>("user");
    using K = TypedPathTarget::Kind;
    // root's home as Debian's user database records it.
    QTest::newRow("root's home") << "~root" << K::folder << "/root" << "";
    QTest::newRow("with a trailing slash and blanks") << " ~root/ " << K::folder << "/root" << "";
    QTest::newRow("dots apply under that home") << "~root/.." << K::folder << "/" << "";
    QTest::newRow("the running user by name") << "~ME" << K::folder << "ME" << "";
    QTest::newRow("a path under the running user") << "~ME/." << K::folder << "ME" << "";
    // With no such account the text is taken as a name in the pane's folder, and the user field
    // carries the name without its tilde. Rows that find an account or a folder leave it empty.
    QTest::newRow("an unknown user") << "~velto-no-such-user" << K::noSuchUser << "B/~velto-no-such-user"
                                     << "velto-no-such-user";
    QTest::newRow("a path under an unknown user") << "~velto-no-such-user/x" << K::noSuchUser
                                                  << "B/~velto-no-such-user/x" << "velto-no-such-user";
    // As a shell does: an unknown user's text is a name of the pane's folder when one is there.
    QTest::newRow("a folder of that name here") << "~velto-old/inner" << K::folder << "B/~velto-old/inner" << "";
}

void TestTypedPath::userHomes()
{
    QFETCH(QString, text);
    QFETCH(TypedPathTarget::Kind, kind);
    QFETCH(QString, path);
    QFETCH(QString, user);
    // getpwuid returns a pointer to storage that later lookups may overwrite, so name and home are
    // copied into strings before the inspection looks up users itself.
    const struct passwd *me = ::getpwuid(::geteuid());
    QVERIFY(me && me->pw_name && me->pw_dir);
    const QString myName = FileNames::fromKernel(me->pw_name);
    const QString myHome = standardizedPath(FileNames::fromKernel(me->pw_dir));
    QTemporaryDir pane;
    QVERIFY(QDir(pane.path()).mkpath("~velto-old/inner"));
    // An account whose recorded home is not there ("nobody") finds nothing at it.
    if (path == QLatin1String("ME") && !QFileInfo(myHome).isDir())
        kind = TypedPathTarget::Kind::missing;
    // This has to follow the check above, which compares path with the literal ME. For an account
    // al, ~ME/. becomes ~al/. here.
    text.replace("ME", myName);
    path.replace("ME", myHome);
    if (path.startsWith(QLatin1Char('B')))
        path = pane.path() + path.mid(1);

    const TypedPathTarget target = inspectTypedPathLater(text, pane.path()).result();
    QCOMPARE(target.kind, kind);
    QCOMPARE(target.path, standardizedPath(path));
    QCOMPARE(target.user, user);
}

QTEST_GUILESS_MAIN(TestTypedPath)
#include "tst_typedpath.moc"
