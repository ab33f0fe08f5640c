/*
 * Drives the mail widgets against a real store in a temporary folder and checks that a change made
 * through one of them shows up in the others. Most tests build a fixture, add accounts, construct
 * a widget on the fixture's store and then compare the store, the pane's state and the widget.
 * Tests that load pages also start a small local HTTP server and wait with the QTRY macros, since
 * pages and session checks finish only while the event loop runs. The store owns one web view per
 * account, and the window and the pane take turns hosting it.
 */
#include "../browser/BrowserTestSupport.h"

#include "ai/AISettings.h"
#include "app/PaneComposition.h"
#include "mail/MailViewHooks.h"
#include "shell/Features.h"
#include "shell/ContextMenuHooks.h"
#include "window/ContentArea.h"
#include "browser/BrowserState.h"
#include "mail/InlineMailView.h"
#include "mail/MailAccountSheet.h"
#include "mail/MailAttachBanner.h"
#include "mail/MailMenu.h"
#include "mail/MailSidebarSection.h"
#include "mail/MailStore.h"
#include "mail/MailWebView.h"
#include "mail/MailWindow.h"
#include "platform/Settings.h"
#include "views/SidebarView.h"
#include "widgets/ContentUnavailableView.h"

#include <QApplication>
#include <QComboBox>
#include <QHttpServer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QGlyphRun>
#include <QSignalSpy>
#include <QTextLayout>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

// The mail views on a private store whose accounts point at pages served on 127.0.0.1: the
// sidebar section and its drops, the Email menu, the attachment notice, the Mail window's
// tabs and cached pages, the inline view of a pane, and the account sheet.
namespace {

// Pages on 127.0.0.1: "/inbox/<n>" is titled "Inbox (<n>)".
struct MailViewsPages
{
    QHttpServer http;
    // Declared after http on purpose: bind() makes http the parent of this socket. Members die in
    // reverse order, so tcp goes first and leaves http's child list; the other way round http
    // would try to delete a member.
    QTcpServer tcp;
    // Counts served inbox pages only. Tests note it before an action and compare afterwards, which
    // tells a cached page shown again from one that was loaded again.
    int requests = 0;

    MailViewsPages()
    {
        // The handler captures this and runs in the event loop of the test's own thread, so the
        // object must stay where it is while pages load, and a page arrives only while a test
        // waits.
        http.route("/inbox/<arg>", [this](int unread) {
            ++requests;
            QHttpServerResponse response(
                "text/html", QByteArrayLiteral("<html><head><title>Inbox (") + QByteArray::number(unread)
                                 + QByteArrayLiteral(")</title></head><body><div role=main>Three messages wait.</div>"
                                                     "</body></html>"));
            return response;
        });
        // With no port given, the system picks a free one, so runs side by side do not clash. The
        // socket must be listening before bind(), which does nothing useful with one that is not.
        tcp.listen(QHostAddress::LocalHost);
        http.bind(&tcp);
    }
    QString page(int unread) const
    {
        // Asks the socket for its port, so it is meaningful only after the constructor. page(3)
        // gives a path ending in /inbox/3, whose title "Inbox (3)" the store reads as 3 unread.
        return QStringLiteral("http://127.0.0.1:%1/inbox/%2").arg(tcp.serverPort()).arg(unread);
    }
};

// A store, its settings and a browser state, all kept under one temporary folder. Tests declare it
// before their windows and views, so those are destroyed before the store they refer to.
struct MailViewsFixture
{
    PaneFixture pane;
    // Must stay above settings and ai, whose initialisers ask it for paths, and it is destroyed
    // after them, which removes the folder last.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("mail.conf")));
    AISettings ai{dir.filePath(QStringLiteral("ai")), QString()};
    // Kept as a member so that reopen() can give the next store exactly the same folders.
    MailStore::Places places;
    std::unique_ptr<MailStore> store;
    std::unique_ptr<BrowserState> state;

    MailViewsFixture()
    {
        // The places are filled in before the store is made from them. Nothing is written at the
        // Dorvane paths here, so the import is not offered until a test creates the accounts file.
        places.ownWebsiteDataRoot = dir.filePath(QStringLiteral("web"));
        places.webCacheRoot = dir.filePath(QStringLiteral("cache"));
        places.dorvaneAccountsFile = dir.filePath(QStringLiteral("Dorvane/accounts.json"));
        places.dorvaneWebsiteDataRoot = dir.filePath(QStringLiteral("Dorvane/web"));
        places.downloadsFolder = dir.filePath(QStringLiteral("Downloads"));
        places.asideFolder = dir.filePath(QStringLiteral("aside"));
        store = std::make_unique<MailStore>(*settings, places);
        state = std::make_unique<BrowserState>(dir.path(), pane.services());
    }
    ~MailViewsFixture()
    {
        // Pages go before their profiles and the store.
        state.reset();
        store.reset();
    }
    // A new store on the same settings and folders, as the next launch makes.
    void reopen()
    {
        // Reset first rather than assigning straight away: an assignment would construct the new
        // store while the old one was still alive on the same settings.
        store.reset();
        store = std::make_unique<MailStore>(*settings, places);
    }
    MailAccount add(const QString &name, const QString &url)
    {
        // A fresh UUID for each call keeps accounts apart even when names or addresses match.
        // Adding also selects the new account, so a test that wants an earlier one shown must call
        // setSelected() afterwards.
        MailAccount account{QUuid::createUuid(), name, url, std::nullopt};
        store->add(account);
        return account;
    }
    [[nodiscard]] bool sessionsReady()
    {
        // Only starts the preparation; the wait below runs the event loop for up to 20 seconds
        // until the store reports it done. On a timeout it returns false, so callers wrap it in
        // QVERIFY.
        store->prepareSessions();
        MailStore *s = store.get();
        return QTest::qWaitFor([s] { return s->sessionsReady(); }, 20000);
    }
    QString file(const QString &name)
    {
        // The file really has to exist, because the code under test tells files from folders on
        // disk. Its content does not matter.
        const QString path = dir.filePath(name);
        writeFile(path, "x");
        return path;
    }
    QString folder(const QString &name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

// The three kinds of account the tests need: one whose service has a new-message page, one of a
// known service without such a page, and one of an unknown service.
const QString gmailPage = QStringLiteral("https://mail.google.com/mail/u/0/#inbox");
const QString icloudPage = QStringLiteral("https://www.icloud.com/mail");
const QString customPage = QStringLiteral("https://webmail.example.org/");

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class TestMailViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sidebarRowsFollowTheStore();
    void dropsOnAnAccount_data();
    void dropsOnAnAccount();
    void theEmailMenu_data();
    void theEmailMenu();
    void badgesAndTheAttachNotice_data();
    void badgesAndTheAttachNotice();
    void theMailWindowWithoutAccounts();
    void theMailWindowLoadsTheShownPageAndKeepsItWhenSwitching();
    void theMailWindowMakesPagesOnlyForTheShownAccounts();
    void theMailWindowSaysWhenTheListIsCut();
    void rightToLeftNamesKeepTheirOrder_data();
    void rightToLeftNamesKeepTheirOrder();
    void tabShortcutsStopAtNine();
    void theInlineViewWaitsThenSharesThePage();
    void theInlineViewOfNoAccountOffersToAddOne();
    void theSheetAddsAndEdits();
    // Kept last because it switches the mail feature on for the whole process and nothing here
    // switches it off again.
    void theProgramInstallsMail();
};

void TestMailViews::sidebarRowsFollowTheStore()
{
    MailViewsFixture f;
    MailSidebarSection section(*f.store, *f.settings);
    QSignalSpy changed(&section, &MailSidebarSection::changed);
    // An empty store still gives one row, which leads to the setup page. It refuses drops because
    // there is no account to write from.
    QCOMPARE(section.rows().size(), 1);
    QCOMPARE(section.rows().first().title, QStringLiteral("Set Up Mail"));
    QCOMPARE(section.rows().first().tag, QStringLiteral("mail:00000000-0000-0000-0000-000000000000"));
    QVERIFY(!section.rows().first().takesDrops);

    const MailAccount work = f.add(QStringLiteral("Work"), gmailPage);
    const MailAccount club = f.add(QStringLiteral("Club"), customPage);
    // A lower bound, since each addition has to be announced but may be announced more than once.
    QVERIFY(changed.count() >= 2);
    const QList<MailSidebarSection::Row> rows = section.rows();
    QCOMPARE(rows.size(), 2); // "Set Up Mail" has gone
    QCOMPARE(rows[0].tag, MailSidebarSection::tag(work.id));
    // The drop hint appears only on a row that takes drops. Gmail can open a new message, so
    // "Work" has it, while the unknown service behind "Club" shows its bare name.
    QCOMPARE(rows[0].toolTip, QStringLiteral("Work. Drop files here to email them."));
    QVERIFY(rows[0].takesDrops);
    QCOMPARE(rows[1].toolTip, QStringLiteral("Club"));
    QVERIFY(!rows[1].takesDrops);

    // Tags both ways: a tag names its account, a tag of no UUID the empty state.
    QCOMPARE(MailSidebarSection::accountOfTag(rows[1].tag), std::optional<QUuid>(club.id));
    QCOMPARE(MailSidebarSection::accountOfTag(QStringLiteral("mail:nonsense")), std::optional<QUuid>(mailSetupAccountID()));
    // A tag of another section gives no account at all, unlike a malformed mail tag, so the two
    // cases must not be merged.
    QCOMPARE(MailSidebarSection::accountOfTag(QStringLiteral("ssh:pi")), std::optional<QUuid>());

    // In the sidebar: the section comes last, choosing a row shows the account in the
    // pane, and the pane showing it highlights the row.
    SidebarSources sources;
    sources.mail = &section;
    SidebarView sidebar(f.state.get(), sources);
    QCOMPARE(sidebar.sections().last(), QStringLiteral("Mail"));
    QCOMPARE(sidebar.rowIds(QStringLiteral("Mail")), (QStringList{rows[0].tag, rows[1].tag}));
    sidebar.activate(rows[1].tag);
    QCOMPARE(f.state->mailAccount(), std::optional<QUuid>(club.id));
    QCOMPARE(sidebar.selectionID(), rows[1].tag);
    f.store->remove(club, false);
    // The sidebar was not told to refresh: removing the account from the store is enough to take
    // its row away.
    QCOMPARE(sidebar.rowIds(QStringLiteral("Mail")), QStringList{rows[0].tag});
}

void TestMailViews::dropsOnAnAccount_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("dropped"); // names under the fixture's folder; a trailing "/" is a folder
    QTest::addColumn<QStringList>("waiting");

    QTest::newRow("two files and a folder on Gmail") << gmailPage
                                                     << QStringList{"a.pdf", "photos/", "b.txt"}
                                                     << QStringList{"a.pdf", "b.txt"};
    // Tool.app is an empty folder just as photos is, so it is the name that makes it count as a
    // single attachment.
    QTest::newRow("a package travels as one file") << gmailPage << QStringList{"Tool.app/"} << QStringList{"Tool.app"};
    QTest::newRow("folders only are refused") << gmailPage << QStringList{"photos/"} << QStringList{};
    QTest::newRow("iCloud has no new-message page") << icloudPage << QStringList{"a.pdf"} << QStringList{};
    QTest::newRow("nor has another service") << customPage << QStringList{"a.pdf"} << QStringList{};
}

void TestMailViews::dropsOnAnAccount()
{
    QFETCH(QString, address);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, waiting);

    MailViewsFixture f;
    MailSidebarSection section(*f.store, *f.settings);
    const MailAccount account = f.add(QStringLiteral("Mine"), address);
    QStringList paths;
    // A trailing slash asks for a folder and is chopped off first: "photos/" becomes a folder
    // named photos, while "a.pdf" becomes a small file.
    for (const QString &name : dropped)
        paths.append(name.endsWith(u'/') ? f.folder(name.chopped(1)) : f.file(name));
    QStringList expected;
    for (const QString &name : waiting)
        expected.append(f.dir.filePath(name));

    const bool taken = section.dropFiles(*f.state, MailSidebarSection::tag(account.id), paths);
    // The drop is taken exactly when at least one path can be attached. In the first row three
    // paths go in and two wait, in the order dropped, with the plain folder left out.
    QCOMPARE(taken, !waiting.isEmpty());
    QCOMPARE(f.store->pendingAttachments(), expected);
    // A refused drop must leave the pane as it was, so no account is shown and nothing is left
    // waiting.
    QCOMPARE(f.state->mailAccount(), taken ? std::optional<QUuid>(account.id) : std::nullopt);
}

void TestMailViews::theEmailMenu_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("folderOnly");
    QTest::addColumn<QStringList>("entries");

    // The iCloud account sits in the middle, so the expected titles jump from 0 to 2. This shows
    // that accounts are filtered and not merely cut off at the first one that cannot compose.
    QTest::newRow("one entry per account that can compose")
        << QStringList{gmailPage, icloudPage, QStringLiteral("https://outlook.live.com/mail/0/inbox")} << false
        << QStringList{"via Account 0", "via Account 2"};
    QTest::newRow("a folder alone has no Email entry") << QStringList{gmailPage} << true << QStringList{};
    QTest::newRow("no account can compose") << QStringList{icloudPage, customPage} << false << QStringList{};
}

void TestMailViews::theEmailMenu()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, folderOnly);
    QFETCH(QStringList, entries);

    MailViewsFixture f;
    // The index goes into the name so that a menu title can be traced to its place in the store:
    // "via Account 2" is accounts().at(2).
    for (int i = 0; i < addresses.size(); ++i)
        f.add(QStringLiteral("Account %1").arg(i), addresses[i]);
    const QStringList items = folderOnly ? QStringList{f.folder(QStringLiteral("photos"))}
                                         : QStringList{f.file(QStringLiteral("a.pdf")), f.folder(QStringLiteral("photos"))};
    const QList<MenuEntry> menu = MailMenu::entries(*f.store, items, f.state.get());
    // When nothing can be emailed there is no Email entry at all, not one with an empty submenu.
    if (entries.isEmpty()) {
        QVERIFY(menu.isEmpty());
        return;
    }
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first().currentTitle(), QStringLiteral("Email"));
    QStringList titles;
    for (const MenuEntry &entry : menu.first().entries)
        titles.append(entry.currentTitle());
    QCOMPARE(titles, entries);
    // Choosing one shows the account in the pane with the file (not the folder) waiting.
    menu.first().entries.last().run();
    // Index 2 is the Outlook account of the one row that gets this far. Another row with entries
    // would have to put its last composing account at index 2 as well.
    QCOMPARE(f.state->mailAccount(), std::optional<QUuid>(f.store->accounts().at(2).id));
    QCOMPARE(f.store->pendingAttachments(), QStringList{f.dir.filePath(QStringLiteral("a.pdf"))});
    QCOMPARE(f.store->selected(), std::optional<QUuid>(f.store->accounts().at(2).id));
}

void TestMailViews::badgesAndTheAttachNotice_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("999") << 999 << QStringLiteral("999");
    // 999 is the largest count shown as it is; 1000 is the first to become "999+".
    QTest::newRow("1000") << 1000 << QStringLiteral("999+");
}

void TestMailViews::badgesAndTheAttachNotice()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QCOMPARE(mailBadgeText(unread), badge);

    // These two checks do not use the row's data. A single file is named without its folder, while
    // several are only counted.
    QCOMPARE(MailAttachBanner::text({QStringLiteral("/home/me/Report 2026.pdf")}),
             QStringLiteral("Click the paperclip (Attach) in the message: Velto fills in “Report 2026.pdf” for you."));
    QCOMPARE(MailAttachBanner::text({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}),
             QStringLiteral("Click the paperclip (Attach) in the message: Velto fills in 3 files for you."));
}

void TestMailViews::theMailWindowWithoutAccounts()
{
    MailViewsFixture f;
    MailWindow window(*f.store, f.ai);
    window.show();
    QCOMPARE(window.area(), MailWindow::Area::empty);
    QVERIFY(window.tabs().isEmpty());
    QCOMPARE(window.windowTitle(), QStringLiteral("Mail"));
    QVERIFY(window.pageTitle().isEmpty());
    // isVisibleTo() asks whether the button would show whenever the window does, so the answer
    // does not depend on the window having reached the screen.
    QVERIFY(!window.composeButton()->isVisibleTo(&window));
    QVERIFY(!window.banner()->isVisibleTo(&window));
    // Back, Inbox and Reload do nothing without an account.
    window.goBack();
    window.reload();
    window.showInbox();
    QVERIFY(f.store->accounts().isEmpty());
}

void TestMailViews::theMailWindowLoadsTheShownPageAndKeepsItWhenSwitching()
{
    // Declared before the fixture so that it is destroyed after it: the web pages are gone before
    // the server they talk to.
    MailViewsPages pages;
    MailViewsFixture f;
    const MailAccount first = f.add(QStringLiteral("First"), pages.page(3));
    const MailAccount second = f.add(QStringLiteral("Second"), pages.page(12));
    // Adding "Second" selected it, so the first account has to be chosen again before the window
    // is made.
    f.store->setSelected(first.id);
    MailWindow window(*f.store, f.ai);
    window.resize(900, 600);
    window.show();
    // Until the sign-in check is done no page is made.
    QCOMPARE(window.area(), MailWindow::Area::opening);
    QVERIFY(!f.store->existingWebView(first.id));
    QTRY_COMPARE_WITH_TIMEOUT(window.area(), MailWindow::Area::pages, 20000);
    QVERIFY(f.store->existingWebView(first.id));

    // Only the shown account's page loads, also once it has loaded; the title gives the count.
    QTRY_COMPARE_WITH_TIMEOUT(f.store->unread(first.id), 3, 30000);
    // The title, and with it the count, can arrive while the page is still loading, so the end of
    // loading is awaited separately.
    QTRY_VERIFY(!f.store->isLoading(first.id));
    QVERIFY(!f.store->existingWebView(second.id));
    QVERIFY(!window.host(second.id));
    QCOMPARE(window.tabs().size(), 2);
    QTRY_COMPARE(window.tabs()[0]->badgeText(), QStringLiteral("3"));
    QVERIFY(window.tabs()[1]->badgeText().isEmpty()); // no count is made up for an unloaded page
    QCOMPARE(window.windowTitle(), QStringLiteral("First"));
    QCOMPARE(window.pageTitle(), QStringLiteral("Inbox (3)"));
    QVERIFY(window.tabs()[0]->isSelected());
    // The cast gives both sides the same pointer type for QCOMPARE; it is still the very same
    // widget that is compared.
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.host(first.id)));

    // Selecting the other tab makes its page; switching back shows the first as it is: no
    // request, the same view.
    MailWebView *firstView = f.store->existingWebView(first.id);
    f.store->setSelected(second.id);
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.host(second.id)));
    QCOMPARE(window.windowTitle(), QStringLiteral("Second"));
    QTRY_COMPARE_WITH_TIMEOUT(f.store->unread(second.id), 12, 30000);
    QTRY_VERIFY(!f.store->isLoading(second.id));
    QTRY_COMPARE(window.tabs()[1]->badgeText(), QStringLiteral("12"));
    // Taken once both pages have loaded, so any further request would have to come from switching
    // back.
    const int served = pages.requests;
    f.store->setSelected(first.id);
    QCOMPARE(f.store->existingWebView(first.id), firstView);
    QCOMPARE(firstView->parentWidget(), static_cast<QWidget *>(window.host(first.id)));
    QCOMPARE(pages.requests, served);
    QVERIFY(!f.store->isLoading(first.id));

    // A page of no known service has no new-message page: no Compose.
    QVERIFY(!window.composeButton()->isVisibleTo(&window));
    // Files waiting show the notice; its Cancel empties the list.
    f.store->compose(first, {f.file(QStringLiteral("a.pdf"))});
    // The store queues files here even though this service has no new-message page. The sidebar's
    // dropFiles() is stricter and refuses such an account before anything is queued.
    QVERIFY(window.banner()->isVisibleTo(&window));
    window.banner()->cancel();
    QVERIFY(f.store->pendingAttachments().isEmpty());
    QVERIFY(!window.banner()->isVisibleTo(&window));
}

void TestMailViews::theMailWindowMakesPagesOnlyForTheShownAccounts()
{
    MailViewsPages pages;
    MailViewsFixture f;
    QList<MailAccount> accounts;
    for (int i = 0; i < 6; ++i)
        accounts.append(f.add(QStringLiteral("Account %1").arg(i), pages.page(i + 1)));
    f.store->setSelected(accounts.first().id);
    // The sessions are made ready before the window exists. That leaves the window being hidden as
    // the only reason for there being no page below.
    QVERIFY(f.sessionsReady());
    QSignalSpy removed(f.store.get(), &MailStore::webViewRemoved);
    MailWindow window(*f.store, f.ai);
    window.resize(900, 600);
    // Not on screen: no page.
    QVERIFY(f.store->pagesByUse().isEmpty());
    window.show();
    // Lists the accounts that have a page in account order, not in order of use, so the expected
    // lists below are always ascending.
    const auto madePages = [&] {
        QList<int> made;
        for (int i = 0; i < accounts.size(); ++i)
            if (f.store->existingWebView(accounts.at(i).id))
                made.append(i);
        return made;
    };
    // Needs both halves, since the title may come before loading ends. For an account whose page
    // was let go the old count remains, so this alone does not prove a new load.
    const auto shown = [&](int i) {
        return f.store->unread(accounts.at(i).id) == i + 1 && !f.store->isLoading(accounts.at(i).id);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(0), 30000);
    QCOMPARE(madePages(), QList<int>{0});

    // Each tab selected makes one page more, up to the bound.
    for (int i = 1; i < MailStore::keptPages; ++i) {
        f.store->setSelected(accounts.at(i).id);
        QTRY_VERIFY_WITH_TIMEOUT(shown(i), 30000);
    }
    // The literal lists from here on assume that keptPages is 3. If that constant changes, they
    // have to be worked out again.
    QCOMPARE(madePages(), (QList<int>{0, 1, 2}));
    QVERIFY(removed.isEmpty());
    // Past it, each one more lets the oldest go, with its host; its tab keeps the count.
    f.store->setSelected(accounts.at(3).id);
    QTRY_VERIFY_WITH_TIMEOUT(shown(3), 30000);
    // Selecting account 3 makes a fourth page, one over the bound, so account 0, the one unused
    // for longest, loses its page.
    QTRY_COMPARE(madePages(), (QList<int>{1, 2, 3}));
    QVERIFY(!window.host(accounts.at(0).id));
    // The count outlives the page: the tab still shows 1 for account 0, although its web view and
    // host are gone.
    QCOMPARE(window.tabs()[0]->badgeText(), QStringLiteral("1"));
    QVERIFY(!window.tabs()[0]->showsSpinner());
    QCOMPARE(removed.size(), 1);

    // A kept one comes back without a request; the one let go loads again.
    const int served = pages.requests;
    f.store->setSelected(accounts.at(1).id);
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.host(accounts.at(1).id)));
    QCOMPARE(pages.requests, served);
    f.store->setSelected(accounts.at(0).id);
    // The request count is essential here. Account 0 still has its old count of 1, so shown(0)
    // could be true before the page has been fetched again.
    QTRY_VERIFY_WITH_TIMEOUT(shown(0) && pages.requests == served + 1, 30000);
    // Shows that use counts and not age. Choosing account 1 turned the order 1, 2, 3 into 2, 3, 1,
    // so making page 0 drops 2. If age decided, 1 would have gone and 0, 2, 3 remained.
    QTRY_COMPARE(madePages(), (QList<int>{0, 1, 3}));
    QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.host(accounts.at(0).id)));
}

void TestMailViews::theMailWindowSaysWhenTheListIsCut()
{
    MailViewsFixture f;
    QList<MailAccount> stored;
    for (int i = 0; i < MailStore::maxAccounts + 1; ++i)
        stored.append({QUuid::createUuid(), QStringLiteral("Account %1").arg(i), customPage, std::nullopt});
    // Writes 201 accounts straight under the store's own key, without going through add(), and
    // then lets a new store read them as a later launch would.
    f.settings->setString(QLatin1String(MailStore::key), QString::fromUtf8(MailAccount::encodeList(stored)));
    f.reopen();
    MailWindow window(*f.store, f.ai);
    window.show();
    QCOMPARE(window.tabs().size(), MailStore::maxAccounts);
    QCOMPARE(window.noteText(), QStringLiteral("Velto shows the first 200 of your 201 mail accounts. The others stay "
                                               "in the saved list but are not shown."));
    MailSidebarSection section(*f.store, *f.settings);
    QCOMPARE(section.rows().size(), MailStore::maxAccounts);

    // Full: the add sheet says so and offers no Add.
    MailAccountSheet sheet(*f.store, std::nullopt);
    // Name and address are both filled in with usable values, so that the full list is the only
    // reason left for the button to be disabled.
    sheet.nameField()->setText(QStringLiteral("More"));
    sheet.addressField()->setText(QStringLiteral("https://mail.zoho.com/zm/"));
    QVERIFY(sheet.fullNote()->isVisibleTo(&sheet));
    QCOMPARE(sheet.fullNote()->text(), QStringLiteral("Velto holds up to 200 mail accounts. Remove one to add another."));
    QVERIFY(!sheet.confirmButton()->isEnabled());

    // A list within the bound says nothing.
    f.store->remove(f.store->accounts().first(), false);
    f.settings->setString(QLatin1String(MailStore::key), QString::fromUtf8(MailAccount::encodeList(stored.mid(0, 3))));
    f.reopen();
    MailWindow small(*f.store, f.ai);
    small.show();
    QCOMPARE(small.tabs().size(), 3);
    QVERIFY(small.noteText().isEmpty());
}

void TestMailViews::rightToLeftNamesKeepTheirOrder_data()
{
    QTest::addColumn<QString>("name");
    // Written as escapes, the letters stand in the source in the order they are stored, whereas an
    // editor would display the characters themselves from right to left.
    const QString hebrew = QStringLiteral("\u05E2\u05D1\u05D5\u05D3\u05D4");
    const QString arabic = QStringLiteral("\u0628\u0631\u064A\u062F");
    QTest::newRow("hebrew") << hebrew;
    QTest::newRow("arabic with digits") << arabic + QStringLiteral(" 2024");
    QTest::newRow("mixed, right-to-left first") << hebrew + QStringLiteral(" Work 7");
    // U+202E turns round all the text after it until it is closed, and this name never closes it.
    // Only the isolate around the name keeps the effect from reaching the words that follow.
    QTest::newRow("an override left open") << QStringLiteral("\u202Eevil");
}

// The left and right edges of the glyphs of text[from, from + length) laid out in one line.
static std::pair<qreal, qreal> glyphExtent(const QTextLayout &layout, int from, int length)
{
    // Starting from the opposite extremes lets the first glyph set both values. A range without
    // glyphs comes back with left greater than right.
    qreal left = std::numeric_limits<qreal>::max(), right = std::numeric_limits<qreal>::lowest();
    for (const QGlyphRun &run : layout.glyphRuns(from, length)) {
        // Each position is the origin of a glyph, so the second value is where the rightmost glyph
        // starts.
        for (const QPointF &at : run.positions()) {
            left = std::min(left, at.x());
            right = std::max(right, at.x());
        }
    }
    return {left, right};
}

void TestMailViews::rightToLeftNamesKeepTheirOrder()
{
    QFETCH(QString, name);
    const QString isolated = isolatedText(name);
    // U+2068 opens an isolate that takes its direction from the first strong letter inside, and
    // U+2069 closes it. Together they keep the name's direction from affecting its neighbours.
    QVERIFY(isolated.startsWith(QChar(0x2068)) && isolated.endsWith(QChar(0x2069)));

    // Where the name is joined with other text, it goes in isolated.
    MailViewsPages pages;
    MailViewsFixture f;
    const MailAccount account = f.add(name, gmailPage);
    MailSidebarSection section(*f.store, *f.settings);
    QCOMPARE(section.rows().first().title, isolated);
    QCOMPARE(section.rows().first().toolTip, isolated + QStringLiteral(". Drop files here to email them."));
    const QList<MenuEntry> menu = MailMenu::entries(*f.store, {f.file(QStringLiteral("a.pdf"))}, f.state.get());
    QCOMPARE(menu.first().entries.first().currentTitle(), QStringLiteral("via ") + isolated);
    MailWindow window(*f.store, f.ai);
    QCOMPARE(window.tabs().first()->nameText(), isolated);
    // The pane must point at the account before the inline view is made, as the view takes its
    // opening text and name from it.
    f.state->openMailAccount(account.id);
    InlineMailView inlineView(*f.state, *f.store, f.ai);
    QCOMPARE(inlineView.openingText(), QStringLiteral("Opening ") + isolated + QStringLiteral("…"));
    QCOMPARE(inlineView.nameText(), isolated);

    // Laid out left to right, as Velto's text is: "via " stays before the whole name and a
    // count after it, whatever the name's own direction.
    const QString prefix = QStringLiteral("via "), count = QStringLiteral(" (3)");
    QTextLayout layout(prefix + isolated + count, window.font());
    QTextOption option;
    // The direction of the line is fixed rather than guessed from the text, so that only the
    // isolate decides whether the pieces stay in order.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto via = glyphExtent(layout, 0, 3);
    // The name's range includes its two isolate characters. For the Hebrew row that is 5 + 2 = 7
    // characters, starting at index 4, after "via ".
    const auto named = glyphExtent(layout, int(prefix.size()), int(isolated.size()));
    const auto counted = glyphExtent(layout, int(prefix.size() + isolated.size() + 2), 2); // "(3"
    QVERIFY2(via.second < named.first, qPrintable(QStringLiteral("%1 %2").arg(via.second).arg(named.first)));
    QVERIFY2(named.second < counted.first, qPrintable(QStringLiteral("%1 %2").arg(named.second).arg(counted.first)));
    QVERIFY(counted.first < counted.second); // "(" before "3"
}

void TestMailViews::tabShortcutsStopAtNine()
{
    MailViewsFixture f;
    // Ten accounts are one more than the digits 1 to 9 can serve, so the last tab's tooltip has no
    // shortcut.
    for (int i = 0; i < 10; ++i)
        f.add(QStringLiteral("Account %1").arg(i + 1), QStringLiteral("https://mail%1.example.org/").arg(i + 1));
    MailWindow window(*f.store, f.ai);
    const QList<MailTab *> tabs = window.tabs();
    QCOMPARE(tabs.size(), 10);
    QCOMPARE(tabs[0]->toolTip(), QStringLiteral("https://mail1.example.org/  (Ctrl+Shift+1)"));
    QCOMPARE(tabs[8]->toolTip(), QStringLiteral("https://mail9.example.org/  (Ctrl+Shift+9)"));
    QCOMPARE(tabs[9]->toolTip(), QStringLiteral("https://mail10.example.org/"));
    // The last added is selected; a click selects its tab.
    QVERIFY(tabs[9]->isSelected());
    QTest::mouseClick(tabs[3], Qt::LeftButton);
    QCOMPARE(f.store->selected(), std::optional<QUuid>(f.store->accounts().at(3).id));
}

void TestMailViews::theInlineViewWaitsThenSharesThePage()
{
    MailViewsPages pages;
    MailViewsFixture f;
    const MailAccount a = f.add(QStringLiteral("Alpha"), pages.page(3));
    const MailAccount b = f.add(QStringLiteral("Beta"), pages.page(5));
    f.state->openMailAccount(a.id);
    InlineMailView view(*f.state, *f.store, f.ai);
    view.resize(800, 500);
    view.show();
    // Beta was added last and so was selected; showing the pane's account has moved the store's
    // selection to Alpha.
    QCOMPARE(f.store->selected(), std::optional<QUuid>(a.id));
    QCOMPARE(view.shown(), InlineMailView::Shown::opening);
    QCOMPARE(view.openingText(), QStringLiteral("Opening Alpha…"));
    QVERIFY(!f.store->existingWebView(a.id));
    QTRY_COMPARE_WITH_TIMEOUT(view.shown(), InlineMailView::Shown::page, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(view.titleText(), QStringLiteral("Inbox (3)"), 30000);
    MailWebView *alpha = f.store->existingWebView(a.id);
    QCOMPARE(view.host()->webView(), alpha);
    QCOMPARE(view.nameText(), QStringLiteral("Alpha"));
    QVERIFY(!view.composeButton()->isVisibleTo(&view));

    // Another account in the same pane: selected, its page hosted; the first stays cached.
    f.state->openMailAccount(b.id);
    QCOMPARE(f.store->selected(), std::optional<QUuid>(b.id));
    // The second half matters: before the page is made both pointers could be null, and two nulls
    // compare equal.
    QTRY_VERIFY(view.host()->webView() == f.store->existingWebView(b.id) && view.host()->webView());
    QCOMPARE(f.store->existingWebView(a.id), alpha);

    // The Mail window shown afterwards takes the page the pane shows; shown again, the pane
    // takes it back, without a reload.
    const int served = pages.requests;
    MailWindow window(*f.store, f.ai);
    window.show();
    // There is one view per account and a widget has one parent, so showing the page in the window
    // takes it from the pane. The checks follow that parent instead of looking for a copy.
    MailWebView *beta = f.store->existingWebView(b.id);
    QTRY_COMPARE(beta->parentWidget(), static_cast<QWidget *>(window.host(b.id)));
    window.hide();
    // The pane is already visible, and show() on a visible widget does nothing. Hiding it first
    // makes the next show() a real one, on which it takes the page back.
    view.hide();
    view.show();
    QTRY_COMPARE(beta->parentWidget(), static_cast<QWidget *>(view.host()));
    QCOMPARE(pages.requests, served);

    // Back leaves mail, also from a pane with no history.
    QVERIFY(f.state->back().isEmpty());
    // Mail being open counts as something to go back from, even with an empty history. After
    // goBack() no account is shown and nothing is left to leave.
    QVERIFY(f.state->canGoBack());
    f.state->goBack();
    QVERIFY(!f.state->canGoBack());
    QCOMPARE(f.state->mailAccount(), std::optional<QUuid>());
}

void TestMailViews::theInlineViewOfNoAccountOffersToAddOne()
{
    MailViewsFixture f;
    f.state->openMailAccount(mailSetupAccountID());
    InlineMailView view(*f.state, *f.store, f.ai);
    QCOMPARE(view.shown(), InlineMailView::Shown::empty);
    QCOMPARE(view.emptyState()->title(), QStringLiteral("Mail in Velto"));
    QCOMPARE(view.emptyState()->description(), QStringLiteral("Add Gmail, Outlook, Yahoo, iCloud, Proton, Zoho or any webmail."));
    // No Dorvane accounts file exists yet, so there is nothing to import from.
    QVERIFY(!view.importButton()->isVisibleTo(&view));

    // With Dorvane's accounts file the import is offered; nothing new leaves a note.
    writeFile(f.dir.filePath(QStringLiteral("Dorvane/accounts.json")), "[]");
    InlineMailView again(*f.state, *f.store, f.ai);
    QVERIFY(again.emptyState()->description().endsWith(QStringLiteral(" Accounts from Dorvane come over already signed in.")));
    QVERIFY(again.importButton()->isVisibleTo(&again));
    again.importFromDorvane();
    QTRY_COMPARE_WITH_TIMEOUT(again.importNote(), QStringLiteral("No new Dorvane accounts found."), 20000);
    QCOMPARE(again.shown(), InlineMailView::Shown::empty);
}

void TestMailViews::theSheetAddsAndEdits()
{
    MailViewsFixture f;
    std::optional<MailAccount> added;
    MailAccountSheet sheet(*f.store, std::nullopt, [&added](const MailAccount &account) { added = account; });
    QCOMPARE(sheet.servicePicker()->currentText(), QStringLiteral("Gmail"));
    QVERIFY(sheet.gmailHint()->isVisibleTo(&sheet));
    sheet.servicePicker()->setCurrentIndex(sheet.servicePicker()->findText(QStringLiteral("Other")));
    QCOMPARE(sheet.addressField()->text(), QStringLiteral("https://"));
    QVERIFY(!sheet.confirmButton()->isEnabled());
    QVERIFY(!sheet.gmailHint()->isVisibleTo(&sheet));
    QTest::keyClicks(sheet.addressField(), QStringLiteral("127.0.0.1:8080/mail"));
    QVERIFY(sheet.confirmButton()->isEnabled());
    QTest::keyClicks(sheet.nameField(), QStringLiteral(" Local "));
    sheet.save();
    QCOMPARE(f.store->accounts().size(), 1);
    const MailAccount stored = f.store->accounts().first();
    // The spaces typed around the name are trimmed when saving, and the callback receives the
    // account exactly as it was stored.
    QCOMPARE(stored.name, QStringLiteral("Local"));
    QCOMPARE(stored.url, QStringLiteral("https://127.0.0.1:8080/mail"));
    QCOMPARE(added, std::optional<MailAccount>(stored));
    QCOMPARE(f.store->selected(), std::optional<QUuid>(stored.id));

    MailAccountSheet edit(*f.store, stored);
    QCOMPARE(edit.servicePicker()->currentText(), QStringLiteral("Other"));
    QCOMPARE(edit.addressField()->text(), stored.url);
    QCOMPARE(edit.confirmButton()->text(), QStringLiteral("Save"));
    // Cleared first because keyClicks() adds to the text that is there; without this the name
    // would become a mix of old and new.
    edit.nameField()->clear();
    QTest::keyClicks(edit.nameField(), QStringLiteral("Renamed"));
    edit.save();
    QCOMPARE(f.store->accounts().size(), 1);
    QCOMPARE(f.store->accounts().first().name, QStringLiteral("Renamed"));
    // Editing replaces the account in place: the id stays and the list does not grow, so whatever
    // refers to the account by id still finds it.
    QCOMPARE(f.store->accounts().first().id, stored.id);
}

void TestMailViews::theProgramInstallsMail()
{
    // Holds only as long as no earlier test has installed mail, since the feature flag is shared
    // by the whole process.
    QVERIFY(!Features::has(CommandFeature::mail));
    int opened = 0;
    PaneComposition::installMail([&opened] { ++opened; });
    QVERIFY(Features::has(CommandFeature::mail));
    // A pane's mail location is the inline view on the shared store, and its sidebar ends
    // with the Mail section.
    PaneFixture pane;
    BrowserState state(pane.dir.path(), pane.services());
    // Set before the content area is built, so the area finds a mail location at once and makes
    // the inline view in its constructor.
    state.openMailAccount(mailSetupAccountID());
    ContentArea area(state);
    QVERIFY(area.mailView());
    QCOMPARE(area.mailView()->shown(), InlineMailView::Shown::empty);
    QVERIFY(MailSidebarSection::shared());
    QCOMPARE(SidebarSources::system().mail, MailSidebarSection::shared());
    QVERIFY(ContextMenuHooks::shared()->emailMenu);
    // Goes through the shared hook, as a view would, and must end in the callback given to
    // installMail(), raising the count from 0 to 1.
    MailViewHooks::shared().openMailWindow();
    QCOMPARE(opened, 1);
}

int main(int argc, char *argv[])
{
    // Called before QApplication is constructed, so that what it sets up is in place when the
    // application starts; keep this order.
    prepareMailEngine();
    QApplication app(argc, argv);
    TestMailViews test;
    // The exit code is the number of failed tests, so 0 means that all of them passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailviews.moc"
