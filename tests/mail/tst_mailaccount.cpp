/*
 * Checks the mail account value type and the rules around it: recognising a service from an
 * address, building compose addresses, reading unread counts, deciding which hosts belong to an
 * account, the JSON form, and names with right-to-left text. Most tests are a table in a _data
 * function and a short body that runs once per row. Two JSON readers differ in strictness:
 * decodeList refuses a whole list over one bad object within its limit, while fromDorvaneEntry
 * judges a single entry and replaces an unusable id. The class holds no state, so the tests don't
 * depend on their order.
 */
#include "mail/MailAccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class MailAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detect_data();
    void detect();
    void composeAddress_data();
    void composeAddress();
    void unreadCount_data();
    void unreadCount();
    void domains_data();
    void domains();
    void insideDomainsEndWithTheAccountsOwnHost();
    void storedForm_data();
    void storedForm();
    void fromDorvaneKeyIsWrittenOnlyWhenPresent();
    void dorvaneEntry_data();
    void dorvaneEntry();
    void boundedList_data();
    void boundedList();
    void isolatedNames_data();
    void isolatedNames();
};

void MailAccountTest::detect_data()
{
    QTest::addColumn<QString>("text");
    // The kind travels as an int, which Qt Test can store and print without any registration of
    // the enum.
    QTest::addColumn<int>("provider");
    QTest::newRow("gmail second account") << "https://mail.google.com/mail/u/1/#inbox" << int(MailProvider::Gmail);
    QTest::newRow("outlook business host") << "https://outlook.office.com/mail/" << int(MailProvider::Outlook);
    QTest::newRow("outlook consumer domain") << "https://outlook.live.com/mail/0/" << int(MailProvider::Outlook);
    // This host doesn't contain the word outlook, so office has to be enough by itself.
    QTest::newRow("office only") << "https://www.office365.com/" << int(MailProvider::Outlook);
    QTest::newRow("yahoo") << "https://mail.yahoo.com/d/folders/1" << int(MailProvider::Yahoo);
    QTest::newRow("icloud") << "https://www.icloud.com/mail" << int(MailProvider::ICloud);
    QTest::newRow("proton") << "https://mail.proton.me/u/0/inbox" << int(MailProvider::Proton);
    QTest::newRow("zoho india") << "https://mail.zoho.in/zm/#mail/folder/inbox" << int(MailProvider::Zoho);
    QTest::newRow("upper-case host") << "https://MAIL.GOOGLE.COM/mail/u/0/" << int(MailProvider::Gmail);
    // Only the host counts when there is one: a provider word in the path does not.
    QTest::newRow("word in the path only") << "https://example.org/google/mail" << int(MailProvider::Custom);
    // Text without a host is searched as a whole, so a service word in the middle of a sentence
    // counts.
    QTest::newRow("plain words") << "my zoho mail at work" << int(MailProvider::Zoho);
    // The host names both services and yahoo stands first in it, yet Gmail wins. The order in
    // which services are tried decides, not the position in the text.
    QTest::newRow("earlier word wins") << "https://yahoo-google.example/" << int(MailProvider::Gmail);
    // Custom is the answer when nothing is recognised, so detect has a result for empty text too.
    QTest::newRow("empty") << "" << int(MailProvider::Custom);
    QTest::newRow("own server") << "https://webmail.example.org/" << int(MailProvider::Custom);
}

void MailAccountTest::detect()
{
    QFETCH(QString, text);
    QFETCH(int, provider);
    QCOMPARE(int(MailProvider::detect(text).kind()), provider);
}

void MailAccountTest::composeAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("compose"); // empty: none
    // Only the slot number is carried over. The fragment goes, and the compose query takes its
    // place.
    QTest::newRow("gmail keeps slot 1") << "https://mail.google.com/mail/u/1/#inbox"
                                        << "https://mail.google.com/mail/u/1/?view=cm&fs=1&tf=1";
    // Guards against taking a single digit: slot 12 cut to 1 would open the compose page of
    // another signed-in account.
    QTest::newRow("gmail two-digit slot") << "https://mail.google.com/mail/u/12/#label/x"
                                          << "https://mail.google.com/mail/u/12/?view=cm&fs=1&tf=1";
    // Without a slot in the address the first one, 0, is used.
    QTest::newRow("gmail without slot") << "https://mail.google.com/"
                                        << "https://mail.google.com/mail/u/0/?view=cm&fs=1&tf=1";
    // The compose address is fixed for Outlook: even a business address leads to the consumer
    // host.
    QTest::newRow("outlook any address") << "https://outlook.office.com/mail/inbox"
                                         << "https://outlook.live.com/mail/0/deeplink/compose";
    QTest::newRow("yahoo") << "https://mail.yahoo.com/d/folders/1" << "https://compose.mail.yahoo.com/";
    QTest::newRow("icloud none") << "https://www.icloud.com/mail" << "";
    QTest::newRow("proton none") << "https://mail.proton.me/u/0/inbox" << "";
    QTest::newRow("zoho none") << "https://mail.zoho.com/zm/" << "";
    QTest::newRow("custom none") << "https://webmail.example.org/" << "";
}

void MailAccountTest::composeAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, compose);
    const MailAccount account{QUuid::createUuid(), QStringLiteral("A"), url, std::nullopt};
    // composeURL doesn't work out the service itself. The caller passes it, here detected from the
    // same address.
    const std::optional<QUrl> made = MailAccount::composeURL(account, MailProvider::detect(url));
    // No address becomes a null QString, which compares equal to the empty text in the table.
    QCOMPARE(made ? made->toString() : QString(), compose);
}

void MailAccountTest::unreadCount_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    QTest::newRow("gmail") << "Inbox (12) - someone@example.com - Gmail" << 12;
    QTest::newRow("none") << "Mail - Outlook" << 0;
    QTest::newRow("zero") << "Inbox (0)" << 0;
    // Six digits are the longest number accepted. One digit more gives 0 rather than a shortened
    // count.
    QTest::newRow("six digits") << "Inbox (999999)" << 999999;
    QTest::newRow("seven digits") << "Inbox (1234567)" << 0;
    QTest::newRow("first of two") << "(3) Inbox (5)" << 3;
    // The comma breaks the run of digits, so the result is 0 and not 1 or 234.
    QTest::newRow("thousands separator") << "Inbox (1,234)" << 0;
    // Parentheses that don't hold a number are passed over: (work) is skipped and the search goes
    // on to (7).
    QTest::newRow("words in parentheses first") << "Mail (work) (7)" << 7;
    QTest::newRow("empty parentheses") << "Inbox ()" << 0;
    QTest::newRow("empty title") << "" << 0;
}

void MailAccountTest::unreadCount()
{
    QFETCH(QString, title);
    QFETCH(int, count);
    QCOMPARE(unreadCountFromTitle(title), count);
}

void MailAccountTest::domains_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("provider");
    QTest::addColumn<bool>("inside");
    // A host is inside when it equals a listed domain or ends with a dot and that domain. Here
    // accounts. stands before google.com.
    QTest::newRow("sign-in sub-domain") << "accounts.google.com" << int(MailProvider::Gmail) << true;
    QTest::newRow("domain itself") << "google.com" << int(MailProvider::Gmail) << true;
    // The text ends with google.com, but the character before it is an l and not a dot. A plain
    // comparison of endings would let this host in.
    QTest::newRow("look-alike without dot") << "evilgoogle.com" << int(MailProvider::Gmail) << false;
    // The domain has to stand at the end: here the host really belongs to evil.example.
    QTest::newRow("domain as a prefix") << "google.com.evil.example" << int(MailProvider::Gmail) << false;
    QTest::newRow("upper-case host") << "ACCOUNTS.GOOGLE.COM" << int(MailProvider::Gmail) << true;
    QTest::newRow("microsoft sign-in") << "login.microsoftonline.com" << int(MailProvider::Outlook) << true;
    QTest::newRow("other site") << "example.org" << int(MailProvider::Outlook) << false;
    // The Custom provider doesn't bring this host in. For such an account it is insideDomains that
    // adds the account's own host.
    QTest::newRow("custom has none") << "example.org" << int(MailProvider::Custom) << false;
    QTest::newRow("empty host") << "" << int(MailProvider::Gmail) << false;
}

void MailAccountTest::domains()
{
    QFETCH(QString, host);
    QFETCH(int, provider);
    QFETCH(bool, inside);
    QCOMPARE(hostMatchesDomains(host, MailProvider(MailProvider::Kind(provider)).allowedDomains()), inside);
}

void MailAccountTest::insideDomainsEndWithTheAccountsOwnHost()
{
    const MailAccount own{QUuid::createUuid(), QStringLiteral("Own"), QStringLiteral("https://Webmail.Example.org/x"),
                          std::nullopt};
    // The host is taken out of the address in lower case, without scheme or path. Expecting
    // Webmail.Example.org here would fail.
    QCOMPARE(own.insideDomains(), QStringList{QStringLiteral("webmail.example.org")});
    QVERIFY(hostMatchesDomains(QStringLiteral("static.webmail.example.org"), own.insideDomains()));

    const MailAccount gmail{QUuid::createUuid(), QStringLiteral("G"), QStringLiteral("https://mail.google.com/"),
                            std::nullopt};
    // The provider's domains come first and the account's own host last. mail.google.com is listed
    // although the provider's domains would already match it.
    QCOMPARE(gmail.insideDomains().size(), 5);
    QCOMPARE(gmail.insideDomains().last(), QStringLiteral("mail.google.com"));

    const MailAccount broken{QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("not an address"), std::nullopt};
    // An address without a host still gives one entry, an empty text, so the list itself is not
    // empty.
    QCOMPARE(broken.insideDomains(), QStringList{QString()});
}

void MailAccountTest::storedForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("accounts"); // -1: the list is unreadable
    const QByteArray id = "\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"";
    // An empty list is a valid result and must stay apart from an unreadable one: 0 here against
    // -1 below.
    QTest::newRow("empty list") << QByteArray("[]") << 0;
    QTest::newRow("without fromDorvane") << "[{" + id + ",\"name\":\"A\",\"url\":\"https://x.io\"}]" << 1;
    // The stored url is only required to be text: a plain u is accepted, while an entry from
    // Dorvane needs http or https.
    QTest::newRow("other keys ignored") << "[{" + id + ",\"name\":\"A\",\"url\":\"u\",\"colour\":3}]" << 1;
    QTest::newRow("missing id") << QByteArray("[{\"name\":\"A\",\"url\":\"u\"}]") << -1;
    QTest::newRow("missing name") << "[{" + id + ",\"url\":\"u\"}]" << -1;
    QTest::newRow("missing url") << "[{" + id + ",\"name\":\"A\"}]" << -1;
    QTest::newRow("id not a uuid") << QByteArray("[{\"id\":\"abc\",\"name\":\"A\",\"url\":\"u\"}]") << -1;
    QTest::newRow("name not text") << "[{" + id + ",\"name\":7,\"url\":\"u\"}]" << -1;
    // The key may be absent, but when it is there it has to be a bool. A wrong type is not treated
    // like a missing key.
    QTest::newRow("fromDorvane not a bool") << "[{" + id + ",\"name\":\"A\",\"url\":\"u\",\"fromDorvane\":\"yes\"}]"
                                            << -1;
    // One bad object spoils the whole list: nothing is half taken over.
    QTest::newRow("one good one bad") << "[{" + id + ",\"name\":\"A\",\"url\":\"u\"},{\"name\":\"B\"}]" << -1;
    QTest::newRow("not an array") << "{" + id + ",\"name\":\"A\",\"url\":\"u\"}" << -1;
    QTest::newRow("element not an object") << QByteArray("[1]") << -1;
    QTest::newRow("cut short") << "[{" + id + ",\"name\":\"A\"" << -1;
}

void MailAccountTest::storedForm()
{
    QFETCH(QByteArray, json);
    QFETCH(int, accounts);
    const std::optional<QList<MailAccount>> decoded = MailAccount::decodeList(json);
    QCOMPARE(decoded ? int(decoded->size()) : -1, accounts);
    // Writing and reading again must give an equal list. Both sides are optionals, so a second
    // read that fails is caught as well.
    if (decoded)
        QCOMPARE(MailAccount::decodeList(MailAccount::encodeList(*decoded)), decoded);
}

void MailAccountTest::fromDorvaneKeyIsWrittenOnlyWhenPresent()
{
    const QByteArray old = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"A","url":"https://x.io"}])";
    const std::optional<QList<MailAccount>> decoded = MailAccount::decodeList(old);
    QVERIFY(decoded && decoded->size() == 1);
    // An absent key stays "not known", which is different from false.
    QVERIFY(!decoded->first().fromDorvane.has_value());
    // Searches the raw bytes for the key name, so writing it with a null value would fail too.
    QVERIFY(!MailAccount::encodeList(*decoded).contains("fromDorvane"));

    QList<MailAccount> marked = *decoded;
    // False is a present value and has to be written. A writer that asked for the flag's truth
    // instead of its presence would drop it, and the read below would find nothing.
    marked.first().fromDorvane = false;
    const std::optional<QList<MailAccount>> again = MailAccount::decodeList(MailAccount::encodeList(marked));
    QVERIFY(again && again->first().fromDorvane == std::optional<bool>(false));
}

void MailAccountTest::dorvaneEntry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("keepsId");
    QTest::newRow("whole") << QByteArray(R"({"name":"W","url":"https://mail.zoho.in/","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})")
                           << true << true;
    // An id that is missing, malformed or no text doesn't cost the entry: it is read and given a
    // new id. The http address shows that https is not required.
    QTest::newRow("no id") << QByteArray(R"({"name":"W","url":"http://x.io/"})") << true << false;
    QTest::newRow("id not a uuid") << QByteArray(R"({"name":"W","url":"https://x.io/","id":"7"})") << true << false;
    QTest::newRow("id not text") << QByteArray(R"({"name":"W","url":"https://x.io/","id":7})") << true << false;
    // Name and address, unlike the id, are required. The address also needs an http or https
    // scheme, so ftp and a bare x.io/inbox are refused.
    QTest::newRow("ftp address") << QByteArray(R"({"name":"W","url":"ftp://x.io/"})") << false << false;
    QTest::newRow("no scheme") << QByteArray(R"({"name":"W","url":"x.io/inbox"})") << false << false;
    QTest::newRow("no name") << QByteArray(R"({"url":"https://x.io/"})") << false << false;
    QTest::newRow("url not text") << QByteArray(R"({"name":"W","url":3})") << false << false;
}

void MailAccountTest::dorvaneEntry()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(bool, keepsId);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const std::optional<MailAccount> first = MailAccount::fromDorvaneEntry(object);
    QCOMPARE(first.has_value(), read);
    // A refused entry has nothing more to check, and reading through the empty optional below
    // would be undefined.
    if (!first)
        return;
    // A made id must be a real one: a null id would be shared by all entries without their own.
    QVERIFY(!first->id.isNull());
    // The reader leaves the mark unset, even though the entry comes from Dorvane.
    QVERIFY(!first->fromDorvane.has_value());
    QCOMPARE(first->name, object.value(QLatin1String("name")).toString());
    // An id that is kept stays the same on every read; a made one differs each time.
    const std::optional<MailAccount> second = MailAccount::fromDorvaneEntry(object);
    QCOMPARE(first->id == second->id, keepsId);
}

void MailAccountTest::boundedList_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("limit");
    // The flag appends one bad entry after the good ones. Whether that lies past the limit depends
    // on the limit: the bad entry has index 7, which is outside a limit of 5 and inside a limit of
    // 9.
    QTest::addColumn<bool>("badPastTheLimit");
    QTest::addColumn<int>("read"); // -1: unreadable
    QTest::newRow("under the limit") << 3 << 5 << false << 3;
    QTest::newRow("at the limit") << 5 << 5 << false << 5;
    QTest::newRow("over the limit") << 250 << 200 << false << 200;
    // What lies past the limit is not read: it cannot spoil the accounts before it.
    QTest::newRow("a bad entry past the limit") << 7 << 5 << true << 5;
    QTest::newRow("a bad entry within the limit") << 7 << 9 << true << -1;
}

void MailAccountTest::boundedList()
{
    QFETCH(int, stored);
    QFETCH(int, limit);
    QFETCH(bool, badPastTheLimit);
    QFETCH(int, read);
    QJsonArray array;
    for (int i = 0; i < stored; ++i)
        array.append(MailAccount{QUuid::createUuid(), QStringLiteral("A%1").arg(i), QStringLiteral("https://x.io/"),
                                 std::nullopt}
                         .toJson());
    // Without id and url this object would make decodeList refuse the list if it were read.
    if (badPastTheLimit)
        array.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("no id")}});
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);

    const std::optional<MailAccount::BoundedList> list = MailAccount::decodeList(json, limit);
    QCOMPARE(list ? int(list->accounts.size()) : -1, read);
    if (!list)
        return;
    // Names are numbered from 0, so the last account read is one below the count: A199 for 250
    // stored and a limit of 200.
    QCOMPARE(list->accounts.last().name, QStringLiteral("A%1").arg(read - 1));
    // The entries past the limit come back as they were stored, in order.
    QCOMPARE(list->beyond.size(), array.size() - read);
    // The entries are compared as raw JSON. With 7 good ones, a bad one and a limit of 5, beyond
    // holds A5, A6 and the bad object, which comes back untouched although it can't be read as an
    // account.
    for (qsizetype i = 0; i < list->beyond.size(); ++i)
        QCOMPARE(list->beyond.at(i), array.at(read + i));
}

void MailAccountTest::isolatedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("isolated");
    // U+2068 opens an isolate that takes its direction from its first strong character, and U+2069
    // closes an isolate. U+202C closes an embedding or override, U+202E opens a right-to-left
    // override and U+2067 a right-to-left isolate.
    const QString fsi = QStringLiteral("\u2068"), pdi = QStringLiteral("\u2069");
    const QString pdf = QStringLiteral("\u202C"), rlo = QStringLiteral("\u202E"), rli = QStringLiteral("\u2067");
    const QString hebrew = QStringLiteral("\u05E2\u05D1\u05D5\u05D3\u05D4"); // "work"
    const QString arabic = QStringLiteral("\u0628\u0631\u064A\u062F"); // "mail"
    // A name without right-to-left text or direction controls comes back unchanged, with no
    // invisible characters added.
    QTest::newRow("latin is left alone") << QStringLiteral("Work 2") << QStringLiteral("Work 2");
    QTest::newRow("digits and signs are left alone") << QStringLiteral("(3) 2024") << QStringLiteral("(3) 2024");
    QTest::newRow("hebrew") << hebrew << fsi + hebrew + pdi;
    QTest::newRow("arabic with digits") << arabic + QStringLiteral(" 2024") << fsi + arabic + QStringLiteral(" 2024") + pdi;
    // These digits are not letters with a strong direction, yet they are wrapped as well.
    QTest::newRow("arabic-indic digits only") << QStringLiteral("\u0661\u0662") << fsi + QStringLiteral("\u0661\u0662") + pdi;
    QTest::newRow("mixed") << QStringLiteral("Work ") + hebrew + QStringLiteral(" 3")
                           << fsi + QStringLiteral("Work ") + hebrew + QStringLiteral(" 3") + pdi;
    // Controls: nothing the name opens reaches past it, and nothing in it ends our isolate.
    QTest::newRow("an override left open is closed") << rlo + QStringLiteral("evil") << fsi + rlo + QStringLiteral("evil") + pdf + pdi;
    // Two closing marks in a row: the first ends the isolate opened by the name, the second ends
    // ours.
    QTest::newRow("an isolate left open is closed") << rli + QStringLiteral("x") << fsi + rli + QStringLiteral("x") + pdi + pdi;
    // The name closes its own isolate, so only our mark is added. The result equals that of the
    // row above.
    QTest::newRow("a closed isolate stays") << rli + QStringLiteral("x") + pdi << fsi + rli + QStringLiteral("x") + pdi + pdi;
    // Left in, this mark would close our isolate after the a and leave the b outside. The name is
    // wrapped even though only Latin letters remain.
    QTest::newRow("a stray pop isolate is dropped") << QStringLiteral("a") + pdi + QStringLiteral("b") << fsi + QStringLiteral("ab") + pdi;
    QTest::newRow("a stray pop embedding is dropped") << QStringLiteral("x") + pdf << fsi + QStringLiteral("x") + pdi;
    // The override is still open when the isolate closes, so its U+202C has to go before that
    // U+2069. The y then follows outside the inner isolate, and our own mark comes last.
    QTest::newRow("an override inside an isolate ends with it")
        << rli + rlo + QStringLiteral("x") + pdi + QStringLiteral("y")
        << fsi + rli + rlo + QStringLiteral("x") + pdf + pdi + QStringLiteral("y") + pdi;
}

void MailAccountTest::isolatedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, isolated);
    QCOMPARE(isolatedText(name), isolated);
    const MailAccount account{QUuid::createUuid(), name, QStringLiteral("https://x.io/"), std::nullopt};
    // The account's method must agree with the free function, so names look the same whichever of
    // the two a caller uses.
    QCOMPARE(account.isolatedName(), isolated);
}

QTEST_GUILESS_MAIN(MailAccountTest)
#include "tst_mailaccount.moc"
