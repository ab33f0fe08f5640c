// A tab's title and subtitle from what its main pane shows, and the "~" of a leading home
// folder (a whole path component only).
#include "../browser/BrowserTestSupport.h"

#include "platform/Paths.h"
#include "platform/Trash.h"
#include "browser/WindowTitles.h"

#include <QTest>

namespace {

// A remote that only reports the host and path it was given, with no connection behind it.
class FakeRemote : public RemoteModel
{
public:
    FakeRemote(QString host, QString path) : m_host(std::move(host)), m_path(std::move(path)) {}
    QString host() const override { return m_host; }
    QString path() const override { return m_path; }

private:
    QString m_host;
    QString m_path;
};

} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void homeAsTilde_data();
    void homeAsTilde();
    void titleAndSubtitle_data();
    void titleAndSubtitle();
    void mailAccountName();
    void caption();
};

// The home folder is a column of its own, so these rows do not depend on who runs the test.
void TestWindowTitles::homeAsTilde_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the home folder") << "/home/ann" << "/home/ann" << "~";
    QTest::newRow("inside it") << "/home/ann/Documents/x" << "/home/ann" << "~/Documents/x";
    // "/home/anna" begins with "/home/ann", but the next character is "a" and not "/", so it is
    // another folder.
    QTest::newRow("a longer name beside it") << "/home/anna" << "/home/ann" << "/home/anna";
    QTest::newRow("inside a longer name") << "/home/anna/x" << "/home/ann" << "/home/anna/x";
    // Only a home at the very start of the path counts.
    QTest::newRow("home further down") << "/backup/home/ann/x" << "/home/ann" << "/backup/home/ann/x";
    // Every absolute path starts with "/", so a home at the root must leave paths as they are.
    QTest::newRow("home is the root") << "/etc" << "/" << "/etc";
    QTest::newRow("elsewhere") << "/srv/data" << "/home/ann" << "/srv/data";
}

void TestWindowTitles::homeAsTilde()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, shown);
    QCOMPARE(Paths::abbreviatedWithTilde(path, home), shown);
}

void TestWindowTitles::titleAndSubtitle_data()
{
    QTest::addColumn<QString>("shows"); // a folder below the home, a path, "results", "remote …" or "mail"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");

    const QString home = Paths::homeFolder();
    // The last component, for example "ann" of "/home/ann". Unlike homeAsTilde(), these rows use
    // the real home folder, so their expected texts are built from it.
    const QString homeName = home.section(QLatin1Char('/'), -1);
    QTest::newRow("the home folder") << home << homeName << "~";
    QTest::newRow("a folder in the home") << home + "/Projects/velto" << "velto" << "~/Projects/velto";
    // With the home "/home/ann" this is "/home/annx/docs", which must keep its full path.
    QTest::newRow("a folder whose name starts like the home") << home + "x/docs" << "docs" << home + "x/docs";
    QTest::newRow("a folder elsewhere") << "/usr/share" << "share" << "/usr/share";
    // A result list has no folder of its own: the title is the text given to showResults(), and
    // the subtitle stays empty.
    QTest::newRow("a result list") << "results" << "\u201Cinvoice\u201D in home" << "";
    QTest::newRow("a remote host with the scheme") << "remote ssh://nas.local" << "nas.local" << "/srv/media";
    QTest::newRow("a remote host without it") << "remote backup-box" << "backup-box" << "/srv/media";
    QTest::newRow("a mail account of no name") << "mail" << "Mail" << "Mail";
    // The Trash is a place of its own: its items folder's name "files" shows nowhere.
    const QString trash = Trash::homeTrash() + QStringLiteral("/files");
    // The trash folder itself needs no subtitle. Below it the path starts at the word "Trash", not
    // at the real place on disk.
    QTest::newRow("the Trash") << trash << "Trash" << "";
    QTest::newRow("a folder inside the Trash") << trash + "/old stuff" << "old stuff" << "Trash/old stuff";
    // A folder's hidden characters show in the tab and the title bar instead of acting.
    QTest::newRow("a folder named with a right-to-left override")
        << QString("/srv/backup" + QString(QChar(0x202E)) + "txt.sh") << "backup[U+202E]txt.sh" << "/srv/backup[U+202E]txt.sh";
    // The line feed becomes U+240A, its visible symbol, so that the title stays on one line.
    QTest::newRow("a folder named with a line break") << "/srv/two\nlines" << "two\u240Alines" << "/srv/two\u240Alines";
}

void TestWindowTitles::titleAndSubtitle()
{
    QFETCH(QString, shows);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);

    PaneFixture fixture;
    // A path opens directly. The other kinds start at the home folder and are switched below, so
    // their rows also show that nothing of the home folder stays in the titles.
    BrowserState state(shows.startsWith(QLatin1Char('/')) ? shows : Paths::homeFolder(), fixture.services());
    if (shows == QLatin1String("results"))
        state.showResults(QStringLiteral("\u201Cinvoice\u201D in home"), {Paths::homeFolder() + "/a.pdf"});
    else if (shows.startsWith(QLatin1String("remote ")))
        state.setRemote(std::make_shared<FakeRemote>(shows.mid(7), QStringLiteral("/srv/media")));
    else if (shows == QLatin1String("mail"))
        state.setMailAccount(QUuid::createUuid());

    QCOMPARE(browserTitle(state), title);
    QCOMPARE(browserSubtitle(state), subtitle);
}

void TestWindowTitles::mailAccountName()
{
    PaneFixture fixture;
    BrowserState state(Paths::homeFolder(), fixture.services());
    const QUuid known = QUuid::createUuid();
    // The lookup is a free function's setting and not part of this state, so it would reach later
    // tests too; the empty function at the end takes it away again. It answers with no name for
    // accounts it does not know.
    setMailAccountNames([known](const QUuid &account) {
        return account == known ? std::optional<QString>(QStringLiteral("Work")) : std::nullopt;
    });
    state.setMailAccount(known);
    QCOMPARE(browserTitle(state), QStringLiteral("Work"));
    // An account the lookup has no name for falls back to the general title, just as when no
    // lookup is set.
    state.setMailAccount(QUuid::createUuid());
    QCOMPARE(browserTitle(state), QStringLiteral("Mail"));
    setMailAccountNames({});
}

void TestWindowTitles::caption()
{
    // The dash joins two parts; with an empty subtitle the title stands alone, with no dash left
    // over.
    QCOMPARE(windowCaption(QStringLiteral("Documents"), QStringLiteral("~/Documents")),
             QStringLiteral("Documents \u2014 ~/Documents"));
    QCOMPARE(windowCaption(QStringLiteral("\u201Cx\u201D in home"), QString()), QStringLiteral("\u201Cx\u201D in home"));
}

QTEST_MAIN(TestWindowTitles)
#include "tst_windowtitles.moc"
