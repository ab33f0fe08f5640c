/*
 * Reads and writes web-mail accounts as JSON and works out from an account's address what the mail
 * views need. Stored bytes go through decodeList and fromJson, which refuse bad input as a whole
 * instead of repairing it. The address goes through MailProvider::detect to a row of a fixed
 * table, whose domains insideDomains joins with the account's own host, in the form
 * hostMatchesDomains compares against. The remaining functions prepare text for display: unread
 * counts, badges and names in mixed writing directions. Nothing here keeps state between calls
 * apart from constants built once.
 */
#include "mail/MailAccount.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

// One row of the provider table. The pointers refer to string literals, which the accessors read
// as Latin-1, so the texts must stay within that set.
struct MailProviderFacts
{
    // The key fromRawValue looks for; after a change here, text stored under the old key reads as
    // Custom.
    const char *raw;
    const char *label;
    const char *symbol;
    QColor tint;
    const char *startPage;
    // Written in lower case and without a leading dot, because hostMatchesDomains lowers only the
    // host and adds the dot itself.
    QStringList domains;
};

// The kind is the index into the table, so the rows must stand in the order of MailProvider::Kind:
// Yahoo has the value 2 and is the third row. A new kind needs its row at the same position. The
// table is built on the first call and lives until the program ends, so the reference stays valid.
const MailProviderFacts &mailProviderFacts(MailProvider::Kind kind)
{
    static const MailProviderFacts table[] = {
        {"gmail", "Gmail", "mail-unread", QColor(0xea, 0x43, 0x35), "https://mail.google.com/mail/u/0/#inbox",
         {QStringLiteral("google.com"), QStringLiteral("googleusercontent.com"), QStringLiteral("gstatic.com"),
          QStringLiteral("youtube.com")}},
        {"outlook", "Outlook", "mail-send-receive", QColor(0x00, 0x78, 0xd4), "https://outlook.live.com/mail/0/inbox",
         {QStringLiteral("live.com"), QStringLiteral("outlook.com"), QStringLiteral("office.com"),
          QStringLiteral("microsoft.com"), QStringLiteral("microsoftonline.com"), QStringLiteral("office365.com"),
          QStringLiteral("msauth.net"), QStringLiteral("msftauth.net")}},
        {"yahoo", "Yahoo Mail", "mail-mark-important", QColor(0x72, 0x0e, 0x9e), "https://mail.yahoo.com/d/folders/1",
         {QStringLiteral("yahoo.com"), QStringLiteral("yimg.com"), QStringLiteral("aol.com")}},
        {"icloud", "iCloud Mail", "weather-overcast", QColor(0x32, 0xad, 0xe6), "https://www.icloud.com/mail",
         {QStringLiteral("icloud.com"), QStringLiteral("apple.com")}},
        {"proton", "Proton Mail", "security-high", QColor(0x58, 0x56, 0xd6), "https://mail.proton.me/u/0/inbox",
         {QStringLiteral("proton.me"), QStringLiteral("protonmail.com")}},
        {"zoho", "Zoho Mail", "mail-read", QColor(0xff, 0x95, 0x00), "https://mail.zoho.com/zm/#mail/folder/inbox",
         {QStringLiteral("zoho.in"), QStringLiteral("zoho.com"), QStringLiteral("zoho.eu"),
          QStringLiteral("zohocdn.com")}},
        {"custom", "Other", "web-browser", QColor(0x8e, 0x8e, 0x93), "https://", {}},
    };
    return table[kind];
}

// The consumer Microsoft mail domain, one of Outlook's detection words.
const QString mailConsumerMicrosoftDomain = QStringLiteral("live.com");

} // namespace

QList<MailProvider> MailProvider::all()
{
    return {Gmail, Outlook, Yahoo, ICloud, Proton, Zoho, Custom};
}

MailProvider MailProvider::detect(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    QString subject = url.isValid() && !url.host().isEmpty() ? url.host().toLower() : text.toLower();
    if (subject.contains(QLatin1String("google")))
        return Gmail;
    if (subject.contains(QLatin1String("outlook")) || subject.contains(mailConsumerMicrosoftDomain)
        || subject.contains(QLatin1String("office")))
        return Outlook;
    if (subject.contains(QLatin1String("yahoo")))
        return Yahoo;
    if (subject.contains(QLatin1String("icloud")))
        return ICloud;
    if (subject.contains(QLatin1String("proton")))
        return Proton;
    if (subject.contains(QLatin1String("zoho")))
        return Zoho;
    return Custom;
}

// The comparison is exact and minds case: "gmail" gives Gmail, "Gmail" gives Custom.
MailProvider MailProvider::fromRawValue(const QString &raw)
{
    for (MailProvider provider : all())
        if (provider.rawValue() == raw)
            return provider;
    return Custom;
}

QString MailProvider::rawValue() const { return QLatin1String(mailProviderFacts(m_kind).raw); }
QString MailProvider::label() const { return QLatin1String(mailProviderFacts(m_kind).label); }
QString MailProvider::symbol() const { return QLatin1String(mailProviderFacts(m_kind).symbol); }
QColor MailProvider::tint() const { return mailProviderFacts(m_kind).tint; }
QString MailProvider::startPage() const { return QLatin1String(mailProviderFacts(m_kind).startPage); }
QStringList MailProvider::allowedDomains() const { return mailProviderFacts(m_kind).domains; }

// The id is written in upper case without braces; fromJson reads either case. Leaving out an unset
// fromDorvane keeps "not known" apart from false when the account is read back.
QJsonObject MailAccount::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("url"), url}};
    if (fromDorvane)
        object.insert(QStringLiteral("fromDorvane"), *fromDorvane);
    return object;
}

std::optional<MailAccount> MailAccount::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!id.isString() || !name.isString() || !url.isString())
        return std::nullopt;
    MailAccount account;
    account.id = QUuid::fromString(id.toString());
    // QUuid::fromString gives the null id both for unreadable text and for the written-out zero
    // id. Comparing the text tells them apart, so the setup id survives a round trip and other
    // text that yields null is refused.
    if (account.id.isNull() && id.toString() != mailSetupAccountID().toString(QUuid::WithoutBraces))
        return std::nullopt;
    account.name = name.toString();
    account.url = url.toString();
    const QJsonValue flag = object.value(QLatin1String("fromDorvane"));
    // A JSON null counts as absent, but a value of another type, such as 1 or "true", refuses the
    // account.
    if (!flag.isUndefined() && !flag.isNull()) {
        if (!flag.isBool())
            return std::nullopt;
        account.fromDorvane = flag.toBool();
    }
    return account;
}

QByteArray MailAccount::encodeList(const QList<MailAccount> &accounts)
{
    QJsonArray array;
    for (const MailAccount &account : accounts)
        array.append(account.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<MailAccount>> MailAccount::decodeList(const QByteArray &json)
{
    // With the largest possible limit every element is read, so nothing is left in beyond to be
    // lost here.
    std::optional<BoundedList> whole = decodeList(json, std::numeric_limits<qsizetype>::max());
    if (!whole)
        return std::nullopt;
    return std::move(whole->accounts);
}

// With five elements and a limit of 3, elements 0 to 2 become accounts and 3 and 4 go to beyond,
// even if they are malformed. A negative limit counts as 0, which puts everything in beyond. An
// empty array is a valid empty list, unlike unreadable JSON, which gives nothing.
std::optional<MailAccount::BoundedList> MailAccount::decodeList(const QByteArray &json, qsizetype limit)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    BoundedList list;
    const qsizetype read = std::min<qsizetype>(array.size(), std::max<qsizetype>(limit, 0));
    list.accounts.reserve(read);
    for (qsizetype i = 0; i < read; ++i) {
        const QJsonValue value = array.at(i);
        if (!value.isObject())
            return std::nullopt;
        std::optional<MailAccount> account = fromJson(value.toObject());
        if (!account)
            return std::nullopt;
        list.accounts.append(*account);
    }
    for (qsizetype i = read; i < array.size(); ++i)
        list.beyond.append(array.at(i));
    return list;
}

QString MailAccount::isolatedName() const
{
    return isolatedText(name);
}

std::optional<QUrl> MailAccount::composeURL(const MailAccount &account, MailProvider provider)
{
    QString address;
    switch (provider.kind()) {
    case MailProvider::Gmail: {
        static const QRegularExpression slot(QStringLiteral("/mail/u/\\d+"));
        const QRegularExpressionMatch match = slot.match(account.url);
        address = match.hasMatch() ? account.url.left(match.capturedEnd())
                                   : QStringLiteral("https://mail.google.com/mail/u/0");
        address += QLatin1String("/?view=cm&fs=1&tf=1");
        break;
    }
    case MailProvider::Outlook:
        address = QStringLiteral("https://outlook.live.com/mail/0/deeplink/compose");
        break;
    case MailProvider::Yahoo:
        address = QStringLiteral("https://compose.mail.yahoo.com/");
        break;
    default:
        return std::nullopt;
    }
    // The Gmail branch may carry over part of the address as it was entered, so the result is
    // checked before it is returned.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<MailAccount> MailAccount::fromDorvaneEntry(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!name.isString() || !url.isString())
        return std::nullopt;
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || !parsed.scheme().startsWith(QLatin1String("http")))
        return std::nullopt;
    MailAccount account;
    const QJsonValue id = object.value(QLatin1String("id"));
    account.id = id.isString() ? QUuid::fromString(id.toString()) : QUuid();
    // This also replaces a written-out zero id, so an imported account can't take the id that
    // stands for no account.
    if (account.id.isNull())
        account.id = QUuid::createUuid();
    account.name = name.toString();
    account.url = url.toString();
    return account;
}

QStringList MailAccount::insideDomains() const
{
    QStringList domains = MailProvider::detect(url).allowedDomains();
    const QUrl parsed(url, QUrl::StrictMode);
    domains.append(parsed.isValid() ? parsed.host().toLower() : QString());
    return domains;
}

QUuid mailSetupAccountID()
{
    return QUuid();
}

// "Inbox (12)" gives 12; "(1234567)" has seven digits in the parentheses and gives 0. The limit of
// six digits keeps the value at 999999 or less, within the range of int.
int unreadCountFromTitle(const QString &title)
{
    static const QRegularExpression count(QStringLiteral("\\((\\d{1,6})\\)"));
    const QRegularExpressionMatch match = count.match(title);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok, 10);
    return ok ? value : 0;
}

QString isolatedText(const QString &text)
{
    constexpr char16_t lre = 0x202A, rle = 0x202B, pdf = 0x202C, lro = 0x202D, rlo = 0x202E;
    constexpr char16_t lri = 0x2066, rli = 0x2067, fsi = 0x2068, pdi = 0x2069;
    const auto isolate = [](char16_t c) { return c == lri || c == rli || c == fsi; };
    const auto embedding = [](char16_t c) { return c == lre || c == rle || c == lro || c == rlo; };

    // The first pass only looks for a character that calls for wrapping, so plain left-to-right
    // text returns without being rebuilt.
    bool needed = false;
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI: needed = true; break;
        default: break;
        }
        if (needed)
            break;
    }
    if (!needed)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    out.append(QChar(fsi));
    // Works as a stack: openers are pushed, and a pop is copied only when it matches something on
    // it, so a pop in the text can't close the isolate added around it.
    QList<char16_t> open; // what the text opened and has not closed, innermost last
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isolate(u) || embedding(u)) {
            open.append(u);
        } else if (u == pdf) {
            // Closes an embedding of the text's own; one with nothing of the kind open is dropped.
            if (open.isEmpty() || isolate(open.last()))
                continue;
            open.removeLast();
        } else if (u == pdi) {
            // A pop with no isolate of the text's own open would end ours: dropped.
            const qsizetype at = [&] {
                // Searches from the innermost end, as a pop closes the most recent isolate even
                // with embeddings opened after it.
                for (qsizetype i = open.size() - 1; i >= 0; --i)
                    if (isolate(open.at(i)))
                        return i;
                return qsizetype(-1);
            }();
            if (at < 0)
                continue;
            // Embeddings opened inside that isolate end with it.
            for (qsizetype i = open.size() - 1; i > at; --i)
                out.append(QChar(pdf));
            // Removes the isolate and all that was opened inside it. For RLI, LRE, "x", PDI the
            // stack is [RLI, LRE] and at is 0: one PDF is written for the LRE, the stack is
            // emptied, and the text's PDI is appended below.
            open.resize(at);
        }
        out.append(c);
    }
    // Closes what is still open from the innermost outwards: a remaining [RLI, LRE] gives PDF,
    // then PDI. The PDI after the loop closes the added FSI and must come last.
    for (qsizetype i = open.size() - 1; i >= 0; --i)
        out.append(QChar(isolate(open.at(i)) ? pdi : pdf));
    out.append(QChar(pdi));
    return out;
}

bool hostMatchesDomains(const QString &host, const QStringList &domains)
{
    const QString lowered = host.toLower();
    for (const QString &domain : domains) {
        if (lowered == domain)
            return true;
        // The added dot makes the match stop at a label: "mail.google.com" lies below
        // "google.com", "notgoogle.com" doesn't. An empty domain, which insideDomains can supply,
        // would otherwise match a host that ends in a dot.
        if (lowered.endsWith(QLatin1Char('.') + domain) && !domain.isEmpty())
            return true;
    }
    return false;
}

QString mailBadgeText(int count)
{
    // Negative counts give no badge either. At the upper end 999 is still shown as a number and
    // 1000 becomes "999+".
    if (count <= 0)
        return {};
    return count < 1000 ? QString::number(count) : QStringLiteral("999+");
}
