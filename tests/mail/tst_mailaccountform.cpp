/*
 * Drives MailAccountForm through the calls an account sheet makes: build it empty or from an
 * existing account, set service, address and name, then read the titles, the hint, whether it can
 * be saved, and the result. The form holds all the state, and the order of calls matters, because
 * picking a service may rewrite the address. Adding and editing follow different rules there,
 * which is why the picker's table covers both. Each test builds its own form, so nothing carries
 * over between them.
 */
#include "mail/MailAccountForm.h"

#include <QTest>

// The account sheet's rules: the start page the picker fills in, when an edited address
// survives, which addresses can be saved, and what is handed to the store.
Q_DECLARE_METATYPE(std::optional<MailAccount>)

class TestMailAccountForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewFormStartsOnGmail();
    void pickingServices_data();
    void pickingServices();
    void addressesThatCanBeSaved_data();
    void addressesThatCanBeSaved();
    void namesAndAddressesStored_data();
    void namesAndAddressesStored();
    void editingKeepsIdentityAndDorvaneMark();
};

namespace {

// Each call makes a new id, so a test about identity has to keep the account it got.
MailAccount formAccount(const QString &name, const QString &url, std::optional<bool> fromDorvane = std::nullopt)
{
    return MailAccount{QUuid::createUuid(), name, url, fromDorvane};
}

MailProvider provider(MailProvider::Kind kind)
{
    return MailProvider(kind);
}

} // namespace

void TestMailAccountForm::aNewFormStartsOnGmail()
{
    const MailAccountForm form;
    QVERIFY(!form.isEditing());
    QCOMPARE(form.title(), QStringLiteral("Add Mail Account"));
    QCOMPARE(form.confirmTitle(), QStringLiteral("Add"));
    QCOMPARE(form.provider(), provider(MailProvider::Gmail));
    QCOMPARE(form.name(), QString());
    QCOMPARE(form.url(), provider(MailProvider::Gmail).startPage());
    QVERIFY(form.showsGmailHint());
    // A new form can be saved at once: the start page is a valid address, and a blank name doesn't
    // prevent it.
    QVERIFY(form.canSave());
    // Every start page is recognised as its own service again, so an edit sheet keeps it.
    for (const MailProvider each : MailProvider::all()) {
        if (each != provider(MailProvider::Custom))
            QCOMPARE(MailProvider::detect(each.startPage()), each);
    }
}

void TestMailAccountForm::pickingServices_data()
{
    // An optional account can be a column only because of the Q_DECLARE_METATYPE above. QFETCH has
    // to name exactly the same type.
    QTest::addColumn<std::optional<MailAccount>>("editing");
    QTest::addColumn<QString>("typed"); // typed into the address first; empty: nothing typed
    // Picks are applied in order, after the typed address. An empty list shows what the form makes
    // of the account by itself.
    QTest::addColumn<QList<int>>("picks");
    QTest::addColumn<int>("shownProvider");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hint");

    const MailAccount outlook = formAccount(QStringLiteral("Work"), QStringLiteral("https://outlook.office.com/mail/"));
    const MailAccount other = formAccount(QStringLiteral("Club"), QStringLiteral("https://webmail.example.org/"));
    using P = MailProvider;
    QTest::newRow("adding: Other gives https://") << std::optional<MailAccount>() << QString() << QList<int>{P::Custom}
                                                  << int(P::Custom) << QStringLiteral("https://") << false;
    // While adding, a pick overwrites the address even when it already belongs to that service.
    // The editing row with Zoho below shows the opposite.
    QTest::newRow("adding: a typed address is replaced")
        << std::optional<MailAccount>() << QStringLiteral("https://mail.yahoo.com/d/folders/7") << QList<int>{P::Yahoo}
        << int(P::Yahoo) << P(P::Yahoo).startPage() << false;
    QTest::newRow("editing Outlook: the address stays") << std::optional<MailAccount>(outlook) << QString() << QList<int>{}
                                                        << int(P::Outlook) << outlook.url << false;
    // Picking Gmail has already replaced the stored address. Going back to Outlook doesn't restore
    // it, so the start page appears instead of outlook.office.com.
    QTest::newRow("editing Outlook: Gmail, then Outlook again gives Outlook's start page")
        << std::optional<MailAccount>(outlook) << QString() << QList<int>{P::Gmail, P::Outlook} << int(P::Outlook)
        << P(P::Outlook).startPage() << false;
    // The hint follows the picked service and shows while editing too.
    QTest::newRow("editing Outlook: Gmail shows the hint") << std::optional<MailAccount>(outlook) << QString()
                                                           << QList<int>{P::Gmail} << int(P::Gmail)
                                                           << P(P::Gmail).startPage() << true;
    QTest::newRow("editing an unknown service: Other, the address stays")
        << std::optional<MailAccount>(other) << QString() << QList<int>{P::Custom} << int(P::Custom) << other.url << false;
    // The typed address is recognised as Zoho, so picking Zoho keeps it. Replacing it would lose
    // the zoho.eu host the person entered.
    QTest::newRow("editing: a typed address of the picked service stays")
        << std::optional<MailAccount>(other) << QStringLiteral("https://mail.zoho.eu/zm/") << QList<int>{P::Zoho}
        << int(P::Zoho) << QStringLiteral("https://mail.zoho.eu/zm/") << false;
}

void TestMailAccountForm::pickingServices()
{
    QFETCH(std::optional<MailAccount>, editing);
    QFETCH(QString, typed);
    QFETCH(QList<int>, picks);
    QFETCH(int, shownProvider);
    QFETCH(QString, address);
    QFETCH(bool, hint);

    MailAccountForm form(editing);
    const QString name = form.name();
    // An empty text means nothing was typed. Passing it on would wipe the address the form starts
    // with.
    if (!typed.isEmpty())
        form.setUrl(typed);
    for (const int pick : picks)
        form.setProvider(provider(MailProvider::Kind(pick)));
    QCOMPARE(form.provider(), provider(MailProvider::Kind(shownProvider)));
    QCOMPARE(form.url(), address);
    QCOMPARE(form.showsGmailHint(), hint);
    QCOMPARE(form.name(), name); // the picker never touches the name
}

void TestMailAccountForm::addressesThatCanBeSaved_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("canSave");

    QTest::newRow("a web address") << QStringLiteral("https://mail.example.org/inbox") << true;
    // Plain http, a numeric host and a port are all accepted, so a mail page on the same machine
    // can be used.
    QTest::newRow("a local page with a port") << QStringLiteral("http://127.0.0.1:8080/") << true;
    // A scheme alone has no host. This is what picking Custom fills in, so that form can't be
    // saved until an address is typed.
    QTest::newRow("the bare scheme") << QStringLiteral("https://") << false;
    // Without a scheme QUrl takes the whole text as a path, and there is no host to go to.
    QTest::newRow("a bare host name") << QStringLiteral("mail.example.org") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a space inside the host") << QStringLiteral("https://mail example.org/") << false;
}

void TestMailAccountForm::addressesThatCanBeSaved()
{
    QFETCH(QString, url);
    QFETCH(bool, canSave);
    MailAccountForm form;
    // The form starts on Gmail's page, which can be saved. The empty row would pass for the wrong
    // reason if setUrl ignored empty text.
    form.setUrl(url);
    QCOMPARE(form.canSave(), canSave);
}

void TestMailAccountForm::namesAndAddressesStored_data()
{
    QTest::addColumn<int>("picked");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("typedUrl");
    QTest::addColumn<QString>("storedName");

    using P = MailProvider;
    // The spaces around the address are there to show that, unlike the name, it is stored
    // untrimmed.
    const QString url = QStringLiteral("  https://mail.example.org/  ");
    QTest::newRow("blank name: Gmail") << int(P::Gmail) << QString() << QString() << QStringLiteral("Gmail");
    // A name of spaces and tabs alone counts as blank and gives way to the service's title.
    QTest::newRow("spaces and tabs: Yahoo Mail") << int(P::Yahoo) << QStringLiteral(" \t ") << QString()
                                                 << QStringLiteral("Yahoo Mail");
    QTest::newRow("blank name: Other") << int(P::Custom) << QString() << url << QStringLiteral("Other");
    QTest::newRow("a name is trimmed of spaces and tabs") << int(P::Proton) << QStringLiteral("\t Private  ") << QString()
                                                          << QStringLiteral("Private");
    // The outer spaces go, while the line break inside the name stays.
    QTest::newRow("line breaks are the person's own") << int(P::Zoho) << QStringLiteral(" Two\nlines ") << QString()
                                                      << QStringLiteral("Two\nlines");
}

void TestMailAccountForm::namesAndAddressesStored()
{
    QFETCH(int, picked);
    QFETCH(QString, typedName);
    QFETCH(QString, typedUrl);
    QFETCH(QString, storedName);

    MailAccountForm form;
    // The service has to be picked before the address is set: while adding, a pick replaces the
    // address, and the typed one would be lost.
    form.setProvider(provider(MailProvider::Kind(picked)));
    form.setName(typedName);
    if (!typedUrl.isEmpty())
        form.setUrl(typedUrl);
    // Read back from the form because rows without a typed address keep the start page, which the
    // table doesn't list.
    const QString address = form.url();
    const MailAccount made = form.result();
    QCOMPARE(made.name, storedName);
    QCOMPARE(made.url, address); // exactly as typed, spaces and all
    QVERIFY(!made.id.isNull());
    // The id from mailSetupAccountID is reserved, so an added account must not carry it.
    QVERIFY(made.id != mailSetupAccountID());
    // An account added by hand gets no Dorvane mark at all, not even false.
    QCOMPARE(made.fromDorvane, std::optional<bool>());
    QVERIFY(form.result().id != made.id); // every add is a new account
}

void TestMailAccountForm::editingKeepsIdentityAndDorvaneMark()
{
    const MailAccount old = formAccount(QStringLiteral("Home"), QStringLiteral("https://mail.google.com/mail/u/1/#inbox"), true);
    MailAccountForm form(old);
    QCOMPARE(form.title(), QStringLiteral("Edit Account"));
    QCOMPARE(form.confirmTitle(), QStringLiteral("Save"));
    QCOMPARE(form.name(), old.name);
    QCOMPARE(form.provider(), provider(MailProvider::Gmail));
    form.setName(QStringLiteral(" Family "));
    form.setUrl(QStringLiteral("https://mail.google.com/mail/u/2/#inbox"));
    const MailAccount edited = form.result();
    // The id must survive an edit: a sign-in profile is found by account id, so a new one would
    // separate the account from its sign-in.
    QCOMPARE(edited.id, old.id);
    // The form offers no way to change the mark, so result has to carry it over from the old
    // account.
    QCOMPARE(edited.fromDorvane, std::optional<bool>(true));
    QCOMPARE(edited.name, QStringLiteral("Family"));
    QCOMPARE(edited.url, QStringLiteral("https://mail.google.com/mail/u/2/#inbox"));
}

// This main creates no application object, so the form has to work without one.
QTEST_APPLESS_MAIN(TestMailAccountForm)
#include "tst_mailaccountform.moc"
