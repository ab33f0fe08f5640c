#include "diagnostics/SelfTest.h"
#include "mail/DorvaneImport.h"
#include "mail/MailAccount.h"

#include <QDir>
#include <QFile>

// Web mail without any web page: provider detection, unread counts, the Gmail new-message
// address and the rule that keeps sign-in hosts inside the mail view; then the takeover of
// Dorvane's accounts and sign-ins on fixtures under the self test's root.

namespace {

const QString gmailSecondInbox = QStringLiteral("https://mail.google.com/mail/u/1/#inbox");
const QString outlookWork = QStringLiteral("https://outlook.office.com/mail/");
const QString zohoInbox = QStringLiteral("https://mail.zoho.in/zm/#mail/folder/inbox");
const QString gmailFirstInbox = QStringLiteral("https://mail.google.com/mail/u/0/#inbox");
const QString shortAddress = QStringLiteral("https://x.io");

QString upperId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A profile folder holding a sign-in: the cookies file with `text`, and a cache beside it.
void makeSignInFolder(const QString &root, const QUuid &id, const QByteArray &text)
{
    const QString folder = DorvaneImport::storeFolder(root, id);
    QDir().mkpath(folder);
    QDir().mkpath(folder + QLatin1String("/GPUCache"));
    QFile cookies(folder + QLatin1Char('/') + DorvaneImport::cookiesFile());
    if (cookies.open(QIODevice::WriteOnly))
        cookies.write(text);
}

QString readSignInCookies(const QUuid &id, const QString &root)
{
    QFile cookies(DorvaneImport::storeFolder(root, id) + QLatin1Char('/') + DorvaneImport::cookiesFile());
    if (!cookies.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(cookies.readAll());
}

} // namespace

void runMailDetectionChecks(const SelfTestContext &)
{
    selfTestCheck(MailProvider::detect(gmailSecondInbox) == MailProvider::Gmail, QStringLiteral("mail: Gmail detected"));
    selfTestCheck(MailProvider::detect(outlookWork) == MailProvider::Outlook, QStringLiteral("mail: Outlook detected"));
    selfTestCheck(unreadCountFromTitle(QStringLiteral("Inbox (12) - someone@example.com - Gmail")) == 12,
                  QStringLiteral("mail: unread count from title"));
    selfTestCheck(unreadCountFromTitle(QStringLiteral("Mail - Outlook")) == 0, QStringLiteral("mail: no count when none"));

    const MailAccount work{QUuid::createUuid(), QStringLiteral("Work"), gmailSecondInbox, std::nullopt};
    const std::optional<QUrl> compose = MailAccount::composeURL(work, MailProvider::detect(work.url));
    selfTestCheck(compose && compose->toString() == QLatin1String("https://mail.google.com/mail/u/1/?view=cm&fs=1&tf=1"),
                  QStringLiteral("mail: compose keeps the Gmail account slot"));

    const QStringList gmailDomains = MailProvider(MailProvider::Gmail).allowedDomains();
    selfTestCheck(hostMatchesDomains(QStringLiteral("accounts.google.com"), gmailDomains)
                      && !hostMatchesDomains(QStringLiteral("evilgoogle.com"), gmailDomains),
                  QStringLiteral("mail: sign-in hosts stay inside, look-alikes go to the browser"));
}

void runDorvaneImportChecks(const SelfTestContext &context)
{
    const QString base = context.root + QLatin1String("/dorvane-sessions");
    QDir(base).removeRecursively();
    QDir().mkpath(base);

    const QUuid w = QUuid::createUuid();
    const QUuid h = QUuid::createUuid();
    const QUuid t = QUuid::createUuid();
    const QString accountsFile = base + QLatin1String("/accounts.json");
    {
        QFile file(accountsFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral(R"([{"name":"Work","url":"%1","id":"%2"},{"name":"Home","url":"%3","id":"%4"}])")
                           .arg(zohoInbox, upperId(w), gmailFirstInbox, upperId(h))
                           .toUtf8());
    }

    const QList<MailAccount> dorvane = DorvaneImport::readDorvaneAccounts(accountsFile);
    QList<QUuid> readIds;
    for (const MailAccount &account : dorvane)
        readIds.append(account.id);
    selfTestCheck(readIds == QList<QUuid>{w, h}, QStringLiteral("mail: Dorvane import keeps Dorvane's account ids"));

    const QString dorvaneRoot = base + QLatin1String("/dorvane");
    const QString ownRoot = base + QLatin1String("/velto");
    makeSignInFolder(dorvaneRoot, w, "dorvaneA");
    makeSignInFolder(dorvaneRoot, h, "dorvaneB");
    const QList<MailAccount> own = {{t, QStringLiteral("Work"), zohoInbox, std::nullopt},
                                    {h, QStringLiteral("Home"), gmailFirstInbox, std::nullopt}};
    makeSignInFolder(ownRoot, h, "veltoB");

    const QList<DorvaneImport::AccountPair> pairs = DorvaneImport::matchDorvaneAccounts(own, dorvane);
    selfTestCheck(pairs == QList<DorvaneImport::AccountPair>{{t, w}, {h, h}},
                  QStringLiteral("mail: Velto accounts matched to Dorvane by id, else name and address"));

    const QList<QUuid> copied = DorvaneImport::copyDorvaneSignIns(pairs, dorvaneRoot, ownRoot);
    selfTestCheck(copied == QList<QUuid>{t} && readSignInCookies(t, ownRoot) == QLatin1String("dorvaneA"),
                  QStringLiteral("mail: Dorvane sign-in copied into Velto's store (%1)").arg(copied.size()));
    selfTestCheck(readSignInCookies(h, ownRoot) == QLatin1String("veltoB"),
                  QStringLiteral("mail: an existing Velto sign-in is never overwritten"));
    selfTestCheck(!QFileInfo::exists(DorvaneImport::storeFolder(ownRoot, t) + QLatin1String("/GPUCache")),
                  QStringLiteral("mail: caches are not copied"));
    selfTestCheck(DorvaneImport::copyDorvaneSignIns(pairs, dorvaneRoot, ownRoot).isEmpty(),
                  QStringLiteral("mail: copying again changes nothing"));

    const std::optional<QList<MailAccount>> old = MailAccount::decodeList(
        QStringLiteral(R"([{"id":"%1","name":"W","url":"%2"}])").arg(upperId(w), shortAddress).toUtf8());
    selfTestCheck(old && !old->isEmpty() && !old->first().fromDorvane.has_value(),
                  QStringLiteral("mail: accounts saved by older versions still load"));

    QDir(base).removeRecursively();
}
