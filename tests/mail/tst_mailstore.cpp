#include "mail/MailStore.h"
#include "mail/MailWebView.h"
#include "platform/Settings.h"

#include "TestSupport.h"

#include <QApplication>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineProfile>

// The store on private settings and folders: its stored list read strictly, the order and
// the selection, the Dorvane takeover; then real pages from a fake mail server on 127.0.0.1:
// unread counts, links that leave, downloads, the file chooser and separate sign-ins.

namespace {

struct Activity
{
    QString kind, title, detail;
    QStringList paths;
};

QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The fake mail service. Every request is recorded with the cookie it carried.
class FakeMailServer
{
public:
    FakeMailServer()
    {
        m_server.route(QStringLiteral("/inbox"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Inbox (3) - Fake Mail"), links());
        });
        // A whole-page file input, so a click anywhere opens the chooser; what it is given is
        // read and shown in the title.
        m_server.route(QStringLiteral("/compose"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Compose"),
                        QStringLiteral(
                            "<input id='pick' type='file' style='position:fixed;left:0;top:0;width:100%;height:100%'>"
                            "<script>document.getElementById('pick').addEventListener('change', function(e) {"
                            "  var f = e.target.files[0]; var r = new FileReader();"
                            "  r.onload = function() { document.title = 'got:' + f.name + ':' + r.result; };"
                            "  r.readAsText(f); e.target.value = ''; });</script>"));
        });
        // A whole-page mailto link: the desktop gets such links only from a person's click.
        m_server.route(QStringLiteral("/write"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Write"),
                        QStringLiteral("<a href='mailto:someone@example.org' style='position:fixed;left:0;top:0;"
                                       "width:100%;height:100%;display:block'>write</a>"));
        });
        m_server.route(QStringLiteral("/second"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Second"), QString());
        });
        m_server.route(QStringLiteral("/elsewhere"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Elsewhere"), QString());
        });
        m_server.route(QStringLiteral("/report"), [this](const QHttpServerRequest &request) {
            note(request);
            QHttpServerResponse response("text/plain", QByteArray("the new report"));
            response.setHeader("Content-Disposition", "ATTACHMENT; filename=\"report.txt\"");
            return response;
        });
        m_server.route(QStringLiteral("/signin"), [this](const QHttpServerRequest &request) {
            note(request);
            QHttpServerResponse response = page(QStringLiteral("Signed in"), QString());
            const QByteArray who = request.query().queryItemValue(QStringLiteral("who")).toUtf8();
            response.setHeader("Set-Cookie", "sid=" + who + "; Max-Age=86400; Path=/");
            return response;
        });
        m_server.route(QStringLiteral("/whoami"), [this](const QHttpServerRequest &request) {
            note(request);
            return page(QStringLiteral("Who"), QString());
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_port > 0; }
    // The account's own host; links to `outside()` leave it.
    QString inside(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QString outside(const QString &path) const { return QStringLiteral("http://localhost:%1%2").arg(m_port).arg(path); }
    // The cookie sent with the last request for `path` (empty when none).
    QByteArray lastCookie(const QString &path) const { return m_cookies.value(path); }
    int requests(const QString &path) const { return m_counts.value(path); }

private:
    void note(const QHttpServerRequest &request)
    {
        m_cookies.insert(request.url().path(), request.value("Cookie"));
        m_counts[request.url().path()] += 1;
    }

    QHttpServerResponse page(const QString &title, const QString &body)
    {
        const QString html = QStringLiteral("<!doctype html><html><head><title>%1</title></head>"
                                            "<body style='margin:0'>%2</body></html>")
                                 .arg(title, body);
        return QHttpServerResponse("text/html", html.toUtf8());
    }

    QString links() const
    {
        return QStringLiteral("<a id='out' href='%1'>outside</a> <a id='in' href='%2'>inside</a> "
                              "<a id='dl' href='%3'>report</a> <a id='file' href='file:///etc/passwd'>file</a>")
            .arg(outside(QStringLiteral("/elsewhere")), inside(QStringLiteral("/second")), inside(QStringLiteral("/report")));
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QByteArray> m_cookies;
    QHash<QString, int> m_counts;
};

} // namespace

class MailStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // The stored list.
    void storedList_data();
    void storedList();
    void aListThatCannotBeKeptAsideIsNeverWrittenOver();
    void nothingStoredTakesOverDorvanesList();
    void orderAndSelection();
    void editingTheAddressReloadsOnlyAMadeView();
    void aLongStoredListIsCutWithASentence();
    void takingOverAndImportingStopAtTheBound();

    // The sign-in check and the later import.
    void launchBringsOverSignInsOnce();
    void importAddsOnlyMissingAccounts();

    // Real pages.
    void unreadCountFollowsTheTitle();
    void linksThatLeaveGoToTheDesktop();
    void newWindows();
    void downloadsNeverReplace();
    void chooserGetsOnlyTheChosenFiles();
    void accountsOfOneProviderKeepSeparateCookies();
    void hostsHandTheViewOverWithoutReload();
    void onlyTheLastUsedPagesStayLoaded();
    void pagesOnScreenAreNeverLetGo();

private:
    MailStore &makeStore();
    MailAccount addAccount(MailStore &store, const QString &name, const QString &url);
    MailWebView *openPage(MailStore &store, const MailAccount &account);
    bool showIn(MailHostView *host, MailStore &store, const MailAccount &account);
    void clickPage(MailWebView *view);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    MailStore::Places m_places;
    std::unique_ptr<MailStore> m_store;
    QList<Activity> m_activity;
    QList<QUrl> m_opened;
    std::unique_ptr<QWidget> m_window;
};

void MailStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto.conf")));
    m_places.ownWebsiteDataRoot = m_dir->filePath(QStringLiteral("data/Velto/WebsiteDataStore"));
    m_places.webCacheRoot = m_dir->filePath(QStringLiteral("cache/Velto/WebsiteDataStore"));
    m_places.dorvaneAccountsFile = m_dir->filePath(QStringLiteral("data/Dorvane/accounts.json"));
    m_places.dorvaneWebsiteDataRoot = m_dir->filePath(QStringLiteral("data/Dorvane/WebsiteDataStore"));
    m_places.downloadsFolder = m_dir->filePath(QStringLiteral("Downloads"));
    m_places.asideFolder = m_dir->filePath(QStringLiteral("data/Velto"));
    QVERIFY(QDir().mkpath(m_places.downloadsFolder));
    m_activity.clear();
    m_opened.clear();
}

void MailStoreTest::cleanup()
{
    m_window.reset();
    m_store.reset();
    m_settings.reset();
    m_dir.reset();
}

MailStore &MailStoreTest::makeStore()
{
    m_store.reset();
    m_store = std::make_unique<MailStore>(*m_settings, m_places);
    m_store->setActivityWriter([this](const QString &kind, const QString &title, const QString &detail,
                                      const QStringList &paths) { m_activity.append({kind, title, detail, paths}); });
    m_store->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    m_store->setOpenPanel([](bool, bool, const QString &) { return QStringList{QStringLiteral("/from/the/panel")}; });
    return *m_store;
}

MailAccount MailStoreTest::addAccount(MailStore &store, const QString &name, const QString &url)
{
    const MailAccount account{QUuid::createUuid(), name, url, std::nullopt};
    store.add(account);
    return account;
}

// The account's page in a shown window, once the sign-in check is done and it has loaded.
MailWebView *MailStoreTest::openPage(MailStore &store, const MailAccount &account)
{
    bool ready = false;
    store.prepareSessions([&ready] { ready = true; });
    if (!QTest::qWaitFor([&] { return ready; }, 10000))
        return nullptr;
    const bool existed = store.existingWebView(account.id);
    MailWebView *view = store.webView(account);
    // Signals come from the event loop, so none is missed between the call and the spy.
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(500, 400);
        new QVBoxLayout(m_window.get());
        m_window->show();
    }
    auto *host = new MailHostView(m_window.get());
    m_window->layout()->addWidget(host);
    host->setWebView(view);
    if (!existed && !loaded.wait(20000))
        return nullptr;
    return view;
}

// The account's page in `host` as a tab switch shows it (the host's previous page leaves the
// screen), once it has loaded when it was made for this.
bool MailStoreTest::showIn(MailHostView *host, MailStore &store, const MailAccount &account)
{
    const bool existed = store.existingWebView(account.id);
    MailWebView *view = store.webView(account);
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    host->setWebView(view);
    host->attach();
    return existed || loaded.wait(20000);
}

// A person's click in the middle of the page, once the page has taken the view's size (a
// click before that would land outside what the page has laid out).
void MailStoreTest::clickPage(MailWebView *view)
{
    QVERIFY(QTest::qWaitFor([&] { return view->focusProxy() && view->isVisible(); }, 10000));
    const QString wanted = QStringLiteral("%1x%2").arg(view->width()).arg(view->height());
    // Shared with the answer, which may come after a failed wait has returned.
    auto seenPtr = std::make_shared<QString>();
    auto askedPtr = std::make_shared<bool>(false);
    QString &seen = *seenPtr;
    bool &asked = *askedPtr;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (seen == wanted)
                         return true;
                     if (!asked) {
                         asked = true;
                         view->page()->runJavaScript(QStringLiteral("window.innerWidth + 'x' + window.innerHeight"),
                                                     [seenPtr, askedPtr](const QVariant &size) {
                                                         *seenPtr = size.toString();
                                                         *askedPtr = false;
                                                     });
                     }
                     return false;
                 },
                 10000),
             qPrintable(seen + QLatin1String(" for ") + wanted));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 2));
}

void MailStoreTest::storedList_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("names"); // the list the store starts with
    QTest::addColumn<bool>("keptAside");
    const QString a = upper(QUuid::createUuid()), b = upper(QUuid::createUuid());
    QTest::newRow("two in stored order")
        << QString::fromUtf8(R"([{"id":"%1","name":"B","url":"https://x.io"},{"id":"%2","name":"A","url":"u"}])").arg(a, b)
        << QStringList{QStringLiteral("B"), QStringLiteral("A")} << false;
    QTest::newRow("empty list") << QStringLiteral("[]") << QStringList() << false;
    QTest::newRow("missing url")
        << QString::fromUtf8(R"([{"id":"%1","name":"B"}])").arg(a) << QStringList{QStringLiteral("Dorvane's")} << true;
    QTest::newRow("cut short") << QStringLiteral("[{\"id\":") << QStringList{QStringLiteral("Dorvane's")} << true;
    QTest::newRow("not a list") << QStringLiteral("{}") << QStringList{QStringLiteral("Dorvane's")} << true;
}

void MailStoreTest::storedList()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, names);
    QFETCH(bool, keptAside);
    writeFile(m_places.dorvaneAccountsFile, R"([{"name":"Dorvane's","url":"https://mail.zoho.com/zm/"}])");
    m_settings->setString(QStringLiteral("mailAccounts"), stored);

    MailStore &store = makeStore();
    QStringList read;
    for (const MailAccount &account : store.accounts())
        read.append(account.name);
    QCOMPARE(read, names);
    QCOMPARE(store.selected().has_value(), !names.isEmpty());
    if (!names.isEmpty())
        QCOMPARE(*store.selected(), store.accounts().first().id);

    QCOMPARE(!store.keptAsideFile().isEmpty(), keptAside);
    if (keptAside) {
        // The unreadable list is kept word for word before the new list is stored.
        QFile aside(store.keptAsideFile());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(aside.readAll()), stored);
        QVERIFY(QTest::qWaitFor([&] { return !m_activity.isEmpty(); }, 5000));
        QCOMPARE(m_activity.size(), 1);
        QCOMPARE(m_activity.first().kind, QStringLiteral("error"));
        QVERIFY(m_activity.first().detail.contains(store.keptAsideFile()));
        QVERIFY(MailAccount::decodeList(m_settings->stringValue(QStringLiteral("mailAccounts")).toUtf8()));
    } else {
        // A list that reads is not written back.
        QCOMPARE(m_settings->stringValue(QStringLiteral("mailAccounts")), stored);
    }
}

void MailStoreTest::aListThatCannotBeKeptAsideIsNeverWrittenOver()
{
    // The folder for the kept copy cannot be made (a file stands in its way): the unreadable
    // list may be the only copy of the accounts, so no change writes over it until it is kept.
    writeFile(m_dir->filePath(QStringLiteral("blocked")), "a file, not a folder");
    m_places.asideFolder = m_dir->filePath(QStringLiteral("blocked/Velto"));
    const QString stored = QStringLiteral("[{\"id\":");
    m_settings->setString(QStringLiteral("mailAccounts"), stored);

    MailStore &store = makeStore();
    QVERIFY(store.keptAsideFile().isEmpty());
    addAccount(store, QStringLiteral("Work"), QStringLiteral("https://mail.zoho.com/zm/"));
    QCOMPARE(store.accounts().size(), 1);
    QCOMPARE(m_settings->stringValue(QStringLiteral("mailAccounts")), stored);
    QVERIFY(QTest::qWaitFor([&] { return !m_activity.isEmpty(); }, 5000));
    QCOMPARE(m_activity.first().title, QStringLiteral("The mail accounts were not saved"));

    // Once the copy can be kept, the next change is saved.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("blocked"))));
    addAccount(store, QStringLiteral("Home"), QStringLiteral("https://mail.zoho.com/zm/"));
    QVERIFY(!store.keptAsideFile().isEmpty());
    QFile aside(store.keptAsideFile());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(aside.readAll()), stored);
    const auto saved = MailAccount::decodeList(m_settings->stringValue(QStringLiteral("mailAccounts")).toUtf8());
    QVERIFY(saved);
    QCOMPARE(saved->size(), 2);
}

void MailStoreTest::nothingStoredTakesOverDorvanesList()
{
    {
        MailStore &store = makeStore();
        QVERIFY(store.accounts().isEmpty());
        QVERIFY(!store.selected());
        QCOMPARE(m_settings->stringValue(QStringLiteral("mailAccounts")), QStringLiteral("[]"));
    }
    // The empty list is stored now, so Dorvane's list, appearing later, is not taken over.
    writeFile(m_places.dorvaneAccountsFile, R"([{"name":"W","url":"https://mail.zoho.com/zm/"}])");
    QVERIFY(makeStore().accounts().isEmpty());

    m_settings->remove(QStringLiteral("mailAccounts"));
    const QUuid w = QUuid::createUuid();
    writeFile(m_places.dorvaneAccountsFile,
              QString::fromUtf8(R"([{"name":"W","url":"https://mail.zoho.com/zm/","id":"%1"},{"name":"H","url":"ftp://x"}])")
                  .arg(upper(w))
                  .toUtf8());
    MailStore &store = makeStore();
    QCOMPARE(store.accounts().size(), 1);
    QCOMPARE(store.accounts().first().id, w);
    QCOMPARE(*store.selected(), w);
    QVERIFY(m_settings->stringValue(QStringLiteral("mailAccounts")).contains(upper(w)));
}

void MailStoreTest::orderAndSelection()
{
    MailStore &store = makeStore();
    QSignalSpy selections(&store, &MailStore::selectedChanged);
    const MailAccount a = addAccount(store, QStringLiteral("A"), QStringLiteral("https://mail.google.com/"));
    const MailAccount b = addAccount(store, QStringLiteral("B"), QStringLiteral("https://mail.google.com/mail/u/1/"));
    const MailAccount c = addAccount(store, QStringLiteral("C"), QStringLiteral("https://mail.yahoo.com/"));
    QCOMPARE(*store.selected(), c.id); // the one added last
    QCOMPARE(selections.size(), 3);
    QVERIFY(store.existingWebView(c.id) == nullptr); // adding makes no page

    store.move(c.id, 0);
    store.move(a.id, 99);
    QCOMPARE(store.accounts(), (QList<MailAccount>{c, b, a}));
    // The order is what is stored.
    QCOMPARE(MailAccount::decodeList(m_settings->stringValue(QStringLiteral("mailAccounts")).toUtf8()),
             std::optional<QList<MailAccount>>(store.accounts()));

    QCOMPARE(store.accountName(b.id), QStringLiteral("B"));
    QCOMPARE(store.accountName(QUuid::createUuid()), QStringLiteral("Mail"));
    QCOMPARE(store.accountName(mailSetupAccountID()), QStringLiteral("Mail"));

    store.remove(c, false); // the selected one: the first remaining is selected
    QCOMPARE(*store.selected(), b.id);
    store.remove(a, false); // not selected: the selection stays
    QCOMPARE(*store.selected(), b.id);
    store.remove(b, false);
    QVERIFY(!store.selected());
    QVERIFY(!store.selectedAccount());
    QCOMPARE(m_settings->stringValue(QStringLiteral("mailAccounts")), QStringLiteral("[]"));
}

void MailStoreTest::editingTheAddressReloadsOnlyAMadeView()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount made = addAccount(store, QStringLiteral("Made"), server.inside(QStringLiteral("/inbox")));
    const MailAccount notMade = addAccount(store, QStringLiteral("Not made"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, made);
    QVERIFY(view);
    QCOMPARE(server.requests(QStringLiteral("/inbox")), 1);

    MailAccount renamed = made;
    renamed.name = QStringLiteral("Renamed");
    store.update(renamed);
    QCOMPARE(store.account(made.id)->name, QStringLiteral("Renamed"));
    MailAccount moved = notMade;
    moved.url = server.inside(QStringLiteral("/second"));
    store.update(moved);
    QVERIFY(!store.existingWebView(notMade.id));

    MailAccount readdressed = renamed;
    readdressed.url = server.inside(QStringLiteral("/second"));
    store.update(readdressed);
    QVERIFY(QTest::qWaitFor([&] { return store.title(made.id) == QLatin1String("Second"); }, 20000));
    // Renaming loaded nothing; only the new address was fetched.
    QCOMPARE(server.requests(QStringLiteral("/inbox")), 1);
    QCOMPARE(server.requests(QStringLiteral("/second")), 1);
}

static QByteArray storedAccounts(int count, const QString &url)
{
    QList<MailAccount> accounts;
    for (int i = 0; i < count; ++i)
        accounts.append({QUuid::createUuid(), QStringLiteral("Account %1").arg(i), url, std::nullopt});
    return MailAccount::encodeList(accounts);
}

void MailStoreTest::aLongStoredListIsCutWithASentence()
{
    const QByteArray stored = storedAccounts(MailStore::maxAccounts + 50, QStringLiteral("https://mail.zoho.com/zm/"));
    m_settings->setString(QStringLiteral("mailAccounts"), QString::fromUtf8(stored));
    MailStore &store = makeStore();
    QCOMPARE(store.accounts().size(), MailStore::maxAccounts);
    QCOMPARE(store.accounts().last().name, QStringLiteral("Account %1").arg(MailStore::maxAccounts - 1));
    const QString sentence = QStringLiteral("Velto shows the first 200 of your 250 mail accounts. The others stay in "
                                            "the saved list but are not shown.");
    QCOMPARE(store.accountsNote(), sentence);
    QVERIFY(QTest::qWaitFor([&] { return !m_activity.isEmpty(); }, 5000));
    QCOMPARE(m_activity.first().title, sentence);
    QVERIFY(store.keptAsideFile().isEmpty());
    // Full: a new account is refused and nothing is written.
    QVERIFY(store.isFull());
    QVERIFY(!store.add({QUuid::createUuid(), QStringLiteral("More"), QStringLiteral("https://x.io/"), std::nullopt}));
    QCOMPARE(store.accounts().size(), MailStore::maxAccounts);
    QCOMPARE(m_settings->stringValue(QStringLiteral("mailAccounts")).toUtf8(), stored);

    // A change saves the accounts past the bound back as they were, after the shown ones.
    const MailAccount first = store.accounts().first();
    store.remove(first, false);
    QVERIFY(!store.isFull());
    const std::optional<QList<MailAccount>> saved =
        MailAccount::decodeList(m_settings->stringValue(QStringLiteral("mailAccounts")).toUtf8());
    QVERIFY(saved);
    std::optional<QList<MailAccount>> before = MailAccount::decodeList(stored);
    before->removeFirst();
    QCOMPARE(*saved, *before);
    // The next start shows the first of those in the freed place.
    QCOMPARE(makeStore().accounts().last().name, QStringLiteral("Account %1").arg(MailStore::maxAccounts));
}

void MailStoreTest::takingOverAndImportingStopAtTheBound()
{
    QJsonArray theirs;
    for (int i = 0; i < MailStore::maxAccounts + 30; ++i)
        theirs.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("D%1").arg(i)},
                                  {QStringLiteral("url"), QStringLiteral("https://mail.zoho.com/zm/")}});
    writeFile(m_places.dorvaneAccountsFile, QJsonDocument(theirs).toJson());
    {
        // Nothing stored: Dorvane's list is taken over up to the bound.
        MailStore &store = makeStore();
        QCOMPARE(store.accounts().size(), MailStore::maxAccounts);
        QCOMPARE(store.accountsNote(), QStringLiteral("Velto took over the first 200 of Dorvane's 230 mail accounts."));
    }

    // An import adds what there is room for.
    const QByteArray stored = storedAccounts(MailStore::maxAccounts - 2, QStringLiteral("https://x.io/"));
    m_settings->setString(QStringLiteral("mailAccounts"), QString::fromUtf8(stored));
    MailStore &store = makeStore();
    QVERIFY(store.accountsNote().isEmpty());
    int added = -1;
    store.importDorvaneAccounts([&added](int n) { added = n; });
    QVERIFY(QTest::qWaitFor([&] { return added >= 0; }, 10000));
    QCOMPARE(added, 2);
    QCOMPARE(store.importLeftOut(), MailStore::maxAccounts + 28);
    QCOMPARE(store.accounts().size(), MailStore::maxAccounts);
    QCOMPARE(store.accounts().last().name, QStringLiteral("D1"));
    QCOMPARE(store.accountsNote(),
             QStringLiteral("Velto holds up to 200 mail accounts: 228 of Dorvane's accounts were not added."));
}

void MailStoreTest::launchBringsOverSignInsOnce()
{
    const QUuid work = QUuid::createUuid(), home = QUuid::createUuid();
    writeFile(m_places.dorvaneAccountsFile,
              QString::fromUtf8(R"([{"name":"Work","url":"https://mail.zoho.com/zm/","id":"%1"},)"
                             R"({"name":"Home","url":"https://mail.google.com/","id":"%2"}])")
                  .arg(upper(work), upper(home))
                  .toUtf8());
    writeFile(DorvaneImport::storeFolder(m_places.dorvaneWebsiteDataRoot, work) + QLatin1String("/Cookies"), "work");
    writeFile(DorvaneImport::storeFolder(m_places.dorvaneWebsiteDataRoot, home) + QLatin1String("/Cookies"), "home");
    writeFile(DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, home) + QLatin1String("/Cookies"), "own");

    {
        MailStore &store = makeStore();
        QCOMPARE(store.accounts().size(), 2);
        QVERIFY(!store.sessionsReady());
        int done = 0;
        store.prepareSessions([&done] { ++done; });
        store.prepareSessions([&done] { ++done; }); // waits for the same check
        QVERIFY(QTest::qWaitFor([&] { return done == 2; }, 10000));
        QVERIFY(store.sessionsReady());
        QCOMPARE(store.account(work)->fromDorvane, std::optional<bool>(true));
        QVERIFY(!store.account(home)->fromDorvane.has_value());
        QCOMPARE(m_activity.size(), 1);
        QCOMPARE(m_activity.first().kind, QStringLiteral("mail"));
        QCOMPARE(m_activity.first().title, QStringLiteral("Brought over 1 mail sign-in from Dorvane"));
        const QString engine = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                              "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36");
        QVERIFY(MailStore::userAgent(*store.account(work), engine).isEmpty());
        QCOMPARE(MailStore::userAgent(*store.account(home), engine),
                 QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                "Chrome/102.0.5005.177 Safari/537.36"));

        int added = -1;
        store.importDorvaneAccounts([&added](int n) { added = n; });
        QVERIFY(QTest::qWaitFor([&] { return added >= 0; }, 10000));
        QCOMPARE(added, 0); // the first start took every account over already
    }
    // The next launch finds the sign-ins in place: nothing copied, nothing recorded.
    m_activity.clear();
    MailStore &again = makeStore();
    bool ready = false;
    again.prepareSessions([&ready] { ready = true; });
    QVERIFY(QTest::qWaitFor([&] { return ready; }, 10000));
    QVERIFY(m_activity.isEmpty());
    QCOMPARE(again.account(work)->fromDorvane, std::optional<bool>(true));
}

void MailStoreTest::importAddsOnlyMissingAccounts()
{
    MailStore &store = makeStore();
    const MailAccount mine = addAccount(store, QStringLiteral("Work"), QStringLiteral("https://mail.zoho.com/zm/"));
    const QUuid fresh = QUuid::createUuid();
    writeFile(m_places.dorvaneAccountsFile,
              QString::fromUtf8(R"([{"name":"Work","url":"https://mail.zoho.com/zm/"},)"
                             R"({"name":"New","url":"https://mail.google.com/","id":"%1"}])")
                  .arg(upper(fresh))
                  .toUtf8());
    writeFile(DorvaneImport::storeFolder(m_places.dorvaneWebsiteDataRoot, fresh) + QLatin1String("/Cookies"), "new");
    QVERIFY(store.dorvaneAccountsFileExists());

    int added = -1;
    store.importDorvaneAccounts([&added](int n) { added = n; });
    QVERIFY(QTest::qWaitFor([&] { return added >= 0; }, 10000));
    QCOMPARE(added, 1);
    QCOMPARE(store.accounts().size(), 2);
    QCOMPARE(store.accounts().last().id, fresh);
    QCOMPARE(store.accounts().last().fromDorvane, std::optional<bool>(true));
    QCOMPARE(*store.selected(), mine.id); // the import leaves the selection alone
    QVERIFY(m_settings->stringValue(QStringLiteral("mailAccounts")).contains(upper(fresh)));
}

void MailStoreTest::unreadCountFollowsTheTitle()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, account);
    QVERIFY(view);
    QVERIFY(QTest::qWaitFor([&] { return store.unread(account.id) == 3; }, 10000));
    QCOMPARE(store.title(account.id), QStringLiteral("Inbox (3) - Fake Mail"));
    QCOMPARE(store.accountForWebView(view)->id, account.id);

    // A title that loses its count sets it to 0.
    view->page()->runJavaScript(QStringLiteral("document.title = 'Inbox - Fake Mail'"));
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("Inbox - Fake Mail"); }, 10000));
    QCOMPARE(store.unread(account.id), 0);

    QString text;
    bool answered = false;
    store.pageText([&](const QString &t) { text = t; answered = true; });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 10000));
    QVERIFY2(text.contains(QLatin1String("outside")), qPrintable(text));
}

void MailStoreTest::linksThatLeaveGoToTheDesktop()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, account);
    QVERIFY(view);

    view->page()->runJavaScript(QStringLiteral("document.getElementById('out').click()"));
    QVERIFY(QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 10000));
    QCOMPARE(m_opened.first(), QUrl(server.outside(QStringLiteral("/elsewhere"))));
    // Nothing of it reached the account's page or its sign-in.
    QCOMPARE(server.requests(QStringLiteral("/elsewhere")), 0);
    QCOMPARE(view->page()->url(), QUrl(server.inside(QStringLiteral("/inbox"))));

    // A mailto link the person clicks goes to the desktop as well.
    const MailAccount writer = addAccount(store, QStringLiteral("Writer"), server.inside(QStringLiteral("/write")));
    MailWebView *writerView = openPage(store, writer);
    QVERIFY(writerView);
    clickPage(writerView);
    QVERIFY(QTest::qWaitFor([&] { return m_opened.size() == 2; }, 10000));
    QCOMPARE(m_opened.last(), QUrl(QStringLiteral("mailto:someone@example.org")));

    // A link to a local file is never handed on.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('file').click()"));
    view->page()->runJavaScript(QStringLiteral("document.getElementById('in').click()"));
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("Second"); }, 20000));
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(server.requests(QStringLiteral("/second")), 1);
}

void MailStoreTest::newWindows()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, account);
    QVERIFY(view);

    view->page()->runJavaScript(QStringLiteral("window.open('%1')").arg(server.outside(QStringLiteral("/elsewhere"))));
    QVERIFY(QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 10000));
    QCOMPARE(m_opened.first(), QUrl(server.outside(QStringLiteral("/elsewhere"))));
    QCOMPARE(server.requests(QStringLiteral("/elsewhere")), 0);

    // Inside the account's domains the same view goes there.
    view->page()->runJavaScript(QStringLiteral("window.open('%1')").arg(server.inside(QStringLiteral("/second"))));
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("Second"); }, 20000));
    QCOMPARE(m_opened.size(), 1);
}

void MailStoreTest::downloadsNeverReplace()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    const QString earlier = m_places.downloadsFolder + QLatin1String("/report.txt");
    writeFile(earlier, "an earlier report");
    MailStore &store = makeStore();
    QSignalSpy saved(&store, &MailStore::downloadSaved);
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, account);
    QVERIFY(view);

    view->page()->runJavaScript(QStringLiteral("document.getElementById('dl').click()"));
    QVERIFY(QTest::qWaitFor([&] { return saved.size() == 1; }, 20000));
    const QString second = m_places.downloadsFolder + QLatin1String("/report 2.txt");
    QCOMPARE(saved.first().first().toString(), second);
    QFile earlierFile(earlier), secondFile(second);
    QVERIFY(earlierFile.open(QIODevice::ReadOnly) && secondFile.open(QIODevice::ReadOnly));
    QCOMPARE(earlierFile.readAll(), QByteArray("an earlier report"));
    QCOMPARE(secondFile.readAll(), QByteArray("the new report"));
    QCOMPARE(QDir(m_places.downloadsFolder).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const Activity &entry = m_activity.last();
    QCOMPARE(entry.kind, QStringLiteral("transfer"));
    QCOMPARE(entry.title, QStringLiteral("Saved report 2.txt from Mail"));
    QCOMPARE(entry.detail, QStringLiteral("Downloads"));
    QCOMPARE(entry.paths, QStringList{second});
    // The page stays where it was and nothing was opened.
    QCOMPARE(view->page()->url(), QUrl(server.inside(QStringLiteral("/inbox"))));
    QVERIFY(m_opened.isEmpty());
}

void MailStoreTest::chooserGetsOnlyTheChosenFiles()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    const QString first = m_dir->filePath(QStringLiteral("first.txt"));
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    writeFile(first, "one");
    writeFile(second, "two");
    writeFile(m_dir->filePath(QStringLiteral("panel.txt")), "panel");

    MailStore &store = makeStore();
    // A custom account has no new-message page: compose selects it and leaves the page.
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/compose")));
    MailWebView *view = openPage(store, account);
    QVERIFY(view);
    store.compose(account, {first, second});
    QCOMPARE(*store.selected(), account.id);
    QCOMPARE(store.pendingAttachments(), (QStringList{first, second}));

    // The page's chooser takes one file at a time: the first, then the second.
    clickPage(view);
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("got:first.txt:one"); }, 20000));
    QCOMPARE(store.pendingAttachments(), QStringList{second});
    clickPage(view);
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("got:second.txt:two"); }, 20000));
    QVERIFY(store.pendingAttachments().isEmpty());

    // Nothing waiting: the panel decides.
    store.setOpenPanel([this](bool, bool, const QString &) { return QStringList{m_dir->filePath(QStringLiteral("panel.txt"))}; });
    clickPage(view);
    QVERIFY(QTest::qWaitFor([&] { return store.title(account.id) == QLatin1String("got:panel.txt:panel"); }, 20000));

    // Several at once for a chooser that takes several.
    store.compose(account, {first, second});
    QCOMPARE(store.filesForOpenPanel(true, false), (QStringList{first, second}));
    QVERIFY(store.pendingAttachments().isEmpty());
    store.compose(account, {first});
    store.clearPendingAttachments();
    QCOMPARE(store.filesForOpenPanel(false, false), QStringList{m_dir->filePath(QStringLiteral("panel.txt"))});
}

void MailStoreTest::accountsOfOneProviderKeepSeparateCookies()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount alice = addAccount(store, QStringLiteral("Alice"), server.inside(QStringLiteral("/signin?who=alice")));
    const MailAccount bob = addAccount(store, QStringLiteral("Bob"), server.inside(QStringLiteral("/whoami")));
    QVERIFY(openPage(store, alice));
    MailWebView *bobView = openPage(store, bob);
    QVERIFY(bobView);
    QCOMPARE(server.lastCookie(QStringLiteral("/whoami")), QByteArray()); // Alice's cookie stays hers

    MailAccount aliceAgain = alice;
    aliceAgain.url = server.inside(QStringLiteral("/whoami"));
    store.update(aliceAgain);
    QVERIFY(QTest::qWaitFor([&] { return server.lastCookie(QStringLiteral("/whoami")) == "sid=alice"; }, 20000));
    QCOMPARE(store.profile(alice.id)->persistentStoragePath(),
             DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, alice.id));
    QVERIFY(store.profile(alice.id) != store.profile(bob.id));
    QVERIFY(!store.profile(alice.id)->isOffTheRecord());

    // Signing out forgets the profile's folder once its page is gone.
    const QString aliceData = DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, alice.id);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(aliceData); }, 10000));
    store.remove(aliceAgain, true);
    QVERIFY(!store.existingWebView(alice.id));
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(aliceData); }, 20000));
    QVERIFY(QFileInfo::exists(DorvaneImport::storeFolder(m_places.ownWebsiteDataRoot, bob.id)));
}

void MailStoreTest::hostsHandTheViewOverWithoutReload()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount account = addAccount(store, QStringLiteral("Fake"), server.inside(QStringLiteral("/inbox")));
    MailWebView *view = openPage(store, account); // shown in the first host of m_window
    QVERIFY(view);
    QWidget *firstHost = view->parentWidget();

    // A second window's host, updated while the view is on screen: the view stays.
    QWidget other;
    new QVBoxLayout(&other);
    auto *second = new MailHostView;
    other.layout()->addWidget(second);
    second->setWebView(view);
    QCOMPARE(view->parentWidget(), firstHost);
    // Entering a window takes it over.
    other.show();
    QVERIFY(QTest::qWaitFor([&] { return view->parentWidget() == second; }, 5000));
    // The host that lost it takes it back when it enters a window again.
    m_window->hide();
    m_window->show();
    QVERIFY(QTest::qWaitFor([&] { return view->parentWidget() == firstHost; }, 5000));
    // A host going away leaves the view to the store.
    delete firstHost;
    QVERIFY(store.existingWebView(account.id) == view);
    QCOMPARE(server.requests(QStringLiteral("/inbox")), 1);
    QCOMPARE(store.unread(account.id), 3);
}

void MailStoreTest::onlyTheLastUsedPagesStayLoaded()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    const MailAccount alice = addAccount(store, QStringLiteral("Alice"), server.inside(QStringLiteral("/signin?who=alice")));
    QList<MailAccount> others;
    for (int i = 0; i < MailStore::keptPages; ++i)
        others.append(addAccount(store, QStringLiteral("Other %1").arg(i), server.inside(QStringLiteral("/inbox"))));
    bool ready = false;
    store.prepareSessions([&ready] { ready = true; });
    QVERIFY(QTest::qWaitFor([&] { return ready; }, 10000));
    // One host, as the Mail window's area: the page shown before leaves the screen.
    m_window = std::make_unique<QWidget>();
    m_window->resize(500, 400);
    new QVBoxLayout(m_window.get());
    auto *host = new MailHostView;
    m_window->layout()->addWidget(host);
    m_window->show();
    QSignalSpy removed(&store, &MailStore::webViewRemoved);

    QVERIFY(showIn(host, store, alice));
    QVERIFY(QTest::qWaitFor([&] { return store.title(alice.id) == QLatin1String("Signed in"); }, 10000));
    // Showing one account never makes a page for another.
    for (const MailAccount &other : others)
        QVERIFY(!store.existingWebView(other.id));
    for (int i = 0; i < others.size() - 1; ++i)
        QVERIFY(showIn(host, store, others.at(i)));
    QVERIFY(QTest::qWaitFor([&] { return store.unread(others.at(1).id) == 3; }, 10000));
    QCOMPARE(store.pagesByUse(), (QList<QUuid>{alice.id, others.at(0).id, others.at(1).id}));
    QVERIFY(removed.isEmpty());

    // One more than the bound: the page used longest ago goes with its profile; its title
    // stays as last seen.
    QVERIFY(showIn(host, store, others.last()));
    QVERIFY(QTest::qWaitFor([&] { return !store.existingWebView(alice.id); }, 10000));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().first().value<QUuid>(), alice.id);
    QVERIFY(!store.profile(alice.id));
    QCOMPARE(store.title(alice.id), QStringLiteral("Signed in"));
    QVERIFY(!store.isLoading(alice.id));
    QCOMPARE(store.pagesByUse(), (QList<QUuid>{others.at(0).id, others.at(1).id, others.last().id}));
    QCOMPARE(store.unread(others.last().id), 3);

    // Switching to a kept page loads nothing; it becomes the one used last.
    const int served = server.requests(QStringLiteral("/inbox"));
    QVERIFY(showIn(host, store, others.at(0)));
    QCOMPARE(server.requests(QStringLiteral("/inbox")), served);
    QCOMPARE(store.pagesByUse().last(), others.at(0).id);

    // The account let go comes back with a new page on the same stored sign-in.
    MailAccount aliceAgain = alice;
    aliceAgain.url = server.inside(QStringLiteral("/whoami"));
    store.update(aliceAgain);
    QCOMPARE(server.requests(QStringLiteral("/whoami")), 0); // no page, nothing loaded
    QVERIFY(showIn(host, store, aliceAgain));
    QCOMPARE(server.lastCookie(QStringLiteral("/whoami")), QByteArray("sid=alice"));
    // Now the oldest, others[1], has gone.
    QVERIFY(QTest::qWaitFor([&] { return !store.existingWebView(others.at(1).id); }, 10000));
    QCOMPARE(store.pagesByUse(), (QList<QUuid>{others.last().id, others.at(0).id, alice.id}));
}

void MailStoreTest::pagesOnScreenAreNeverLetGo()
{
    FakeMailServer server;
    QVERIFY(server.isListening());
    MailStore &store = makeStore();
    QList<MailAccount> accounts;
    for (int i = 0; i < MailStore::keptPages + 2; ++i)
        accounts.append(addAccount(store, QStringLiteral("A%1").arg(i), server.inside(QStringLiteral("/inbox"))));
    // Each in a host of its own, all on screen (browser tabs side by side).
    for (int i = 0; i <= MailStore::keptPages; ++i)
        QVERIFY(openPage(store, accounts.at(i)));
    // One leaves the screen; the next one made lets only that one go.
    MailWebView *hidden = store.existingWebView(accounts.at(1).id);
    hidden->parentWidget()->hide();
    QVERIFY(openPage(store, accounts.last()));
    QVERIFY(QTest::qWaitFor([&] { return !store.existingWebView(accounts.at(1).id); }, 10000));
    for (int i : {0, 2, 3, 4})
        QVERIFY(store.existingWebView(accounts.at(i).id));
}

int main(int argc, char **argv)
{
    prepareMailEngine();
    QApplication app(argc, argv);
    MailStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailstore.moc"
