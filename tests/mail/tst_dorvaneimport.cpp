/*
 * Runs the Dorvane import against made-up files: reading its account list, pairing its accounts
 * with the app's own, copying sign-in profiles and wording the outcome. The steps feed each other:
 * accounts that were read can be matched into pairs, and the pairs tell the copy which profile
 * goes where. Here each step gets its own test with hand-built input, so a failure points at one
 * function. The tests share just the temporary folder, which is renewed for each test and data
 * row. Ids are random, so expected values are built from the same variables.
 */
#include "mail/DorvaneImport.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using DorvaneImport::AccountPair;

namespace {

const QString zoho = QStringLiteral("https://mail.zoho.in/zm/#mail/folder/inbox");
const QString gmail = QStringLiteral("https://mail.google.com/mail/u/0/#inbox");

// Bare upper-case form for the accounts file. QUuid's default text is lower case with braces, so
// the first row of accountsFile feeds the reader another spelling.
QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A profile with a sign-in: cookies holding `text`, web storage, and caches that stay behind.
void makeProfile(const QString &root, const QUuid &id, const QByteArray &text)
{
    const QString folder = DorvaneImport::storeFolder(root, id);
    writeFile(folder + QLatin1String("/Cookies"), text);
    writeFile(folder + QLatin1String("/Local Storage/leveldb/CURRENT"), "storage of " + text);
    writeFile(folder + QLatin1String("/TransportSecurity"), "{}");
    // The caches must exist in the source. Without them, their absence from the copy would prove
    // nothing.
    writeFile(folder + QLatin1String("/GPUCache/data_0"), "cache");
    writeFile(folder + QLatin1String("/Code Cache/js/index"), "cache");
}

QByteArray read(const QString &path)
{
    // A file that can't be opened reads as empty, so comparing with a non-empty text also fails
    // when the file is missing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DorvaneImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void accountsFile_data();
    void accountsFile();
    void pairsByIdThenNameAndAddress();
    void copiesSignInsOnlyWhereNoneIsThere();
    void aFailedCopyIsNotCounted();
    void title_data();
    void title();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void DorvaneImportTest::init()
{
    // Qt Test calls init before each test function and each data row. Assigning the new pointer
    // deletes the previous folder with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void DorvaneImportTest::accountsFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("names");
    const QString w = upper(QUuid::createUuid());
    // Only Work carries an id. Home has none and is still read, in its place in the list.
    QTest::newRow("two in order")
        << QString::fromUtf8(R"([{"name":"Work","url":"%1","id":"%2"},{"name":"Home","url":"%3"}])").arg(zoho, w, gmail).toUtf8()
        << QStringList{QStringLiteral("Work"), QStringLiteral("Home")};
    // Each entry is judged alone: A falls to its ftp address, the second to its missing name, and
    // B survives. The single arg fills both places marked %1.
    QTest::newRow("bad entries skipped")
        << QString::fromUtf8(R"([{"name":"A","url":"ftp://x.io/"},{"url":"%1"},{"name":"B","url":"%1"}])").arg(gmail).toUtf8()
        << QStringList{QStringLiteral("B")};
    // From here on the file as a whole is unusable, and the reader answers with an empty list.
    QTest::newRow("not json") << QByteArray("[{\"name\":") << QStringList();
    QTest::newRow("an object, not a list") << QByteArray(R"({"name":"A","url":"https://x.io"})") << QStringList();
    QTest::newRow("list of texts") << QByteArray(R"(["a","b"])") << QStringList();
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void DorvaneImportTest::accountsFile()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, names);
    const QString file = m_dir->filePath(QStringLiteral("Dorvane/accounts.json"));
    writeFile(file, json);
    QStringList read;
    for (const MailAccount &account : DorvaneImport::readDorvaneAccounts(file))
        read.append(account.name);
    QCOMPARE(read, names);
}

void DorvaneImportTest::pairsByIdThenNameAndAddress()
{
    const QUuid w = QUuid::createUuid(), h = QUuid::createUuid(), t = QUuid::createUuid(), x = QUuid::createUuid();
    const QList<MailAccount> dorvane = {{w, QStringLiteral("Work"), zoho, std::nullopt},
                                        {h, QStringLiteral("Home"), gmail, std::nullopt}};
    const QList<MailAccount> own = {
        {t, QStringLiteral("Work"), zoho, std::nullopt},            // same name and address
        {x, QStringLiteral("Work"), zoho + QLatin1Char('/'), std::nullopt}, // address differs: no pair
        {h, QStringLiteral("Renamed"), QStringLiteral("https://elsewhere.example/"), std::nullopt}, // same id
    };
    // Each pair is {own id, Dorvane id}, in the order of the own list. t reaches w by name and
    // address, h finds itself by id although both its texts differ, and x drops out because of one
    // extra slash.
    QCOMPARE(DorvaneImport::matchDorvaneAccounts(own, dorvane), (QList<AccountPair>{{t, w}, {h, h}}));
    // One Dorvane account may serve several own ones.
    const QList<MailAccount> twins = {{t, QStringLiteral("Work"), zoho, std::nullopt},
                                      {x, QStringLiteral("Work"), zoho, std::nullopt}};
    QCOMPARE(DorvaneImport::matchDorvaneAccounts(twins, dorvane), (QList<AccountPair>{{t, w}, {x, w}}));
}

void DorvaneImportTest::copiesSignInsOnlyWhereNoneIsThere()
{
    const QString dorvaneRoot = m_dir->filePath(QStringLiteral("dorvane"));
    const QString ownRoot = m_dir->filePath(QStringLiteral("velto"));
    // Dorvane has profiles for w, h and e, the own side only for h. So t can take w's sign-in, h
    // is already served, and e has nothing worth taking.
    const QUuid w = QUuid::createUuid(), h = QUuid::createUuid(), t = QUuid::createUuid(), e = QUuid::createUuid();
    makeProfile(dorvaneRoot, w, "dorvaneA");
    makeProfile(dorvaneRoot, h, "dorvaneB");
    makeProfile(ownRoot, h, "veltoB");
    // An empty cookies file is no sign-in: Dorvane's e is not taken.
    writeFile(DorvaneImport::storeFolder(dorvaneRoot, e) + QLatin1String("/Cookies"), "");

    const QList<AccountPair> pairs = {{t, w}, {h, h}, {e, e}};
    // The result lists own ids, so the copy of w into t is reported as t.
    QCOMPARE(DorvaneImport::copyDorvaneSignIns(pairs, dorvaneRoot, ownRoot), QList<QUuid>{t});

    const QString target = DorvaneImport::storeFolder(ownRoot, t);
    QCOMPARE(read(target + QLatin1String("/Cookies")), QByteArray("dorvaneA"));
    QCOMPARE(read(target + QLatin1String("/Local Storage/leveldb/CURRENT")), QByteArray("storage of dorvaneA"));
    QVERIFY(QFileInfo::exists(target + QLatin1String("/TransportSecurity")));
    QVERIFY(!QFileInfo::exists(target + QLatin1String("/GPUCache")));
    QVERIFY(!QFileInfo::exists(target + QLatin1String("/Code Cache")));
    // The own sign-in of h has to win: overwriting it would sign the person out of a working
    // account.
    QCOMPARE(read(DorvaneImport::storeFolder(ownRoot, h) + QLatin1String("/Cookies")), QByteArray("veltoB"));
    QVERIFY(!QFileInfo::exists(DorvaneImport::storeFolder(ownRoot, e)));

    // t has cookies from the first run, so repeating the same pairs copies nothing.
    QVERIFY(DorvaneImport::copyDorvaneSignIns(pairs, dorvaneRoot, ownRoot).isEmpty());
    QVERIFY(DorvaneImport::copyDorvaneSignIns(pairs, m_dir->filePath(QStringLiteral("missing")), ownRoot).isEmpty());
}

void DorvaneImportTest::aFailedCopyIsNotCounted()
{
    if (geteuid() == 0)
        QSKIP("root reads every file whatever its mode");
    const QString dorvaneRoot = m_dir->filePath(QStringLiteral("dorvane"));
    const QString ownRoot = m_dir->filePath(QStringLiteral("velto"));
    const QUuid w = QUuid::createUuid();
    makeProfile(dorvaneRoot, w, "dorvaneA");
    const QString unreadable = DorvaneImport::storeFolder(dorvaneRoot, w) + QLatin1String("/TransportSecurity");
    // Empty permissions take away every right to read, so this one file fails while the cookies
    // beside it can still be copied.
    QVERIFY(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    // One file that fails keeps the whole profile out of the result.
    QVERIFY(DorvaneImport::copyDorvaneSignIns({{w, w}}, dorvaneRoot, ownRoot).isEmpty());
    // The cookies arrived all the same, so the next launch leaves this profile alone.
    QCOMPARE(read(DorvaneImport::storeFolder(ownRoot, w) + QLatin1String("/Cookies")), QByteArray("dorvaneA"));
}

void DorvaneImportTest::title_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    // 1 and 2 sit on either side of the switch from singular to plural.
    QTest::newRow("one") << 1 << "Brought over 1 mail sign-in from Dorvane";
    QTest::newRow("two") << 2 << "Brought over 2 mail sign-ins from Dorvane";
}

void DorvaneImportTest::title()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QCOMPARE(DorvaneImport::broughtOverTitle(count), title);
}

QTEST_GUILESS_MAIN(DorvaneImportTest)
#include "tst_dorvaneimport.moc"
