#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// A known web-mail service and the facts kept for it. Never stored with an account: it is
// worked out from the account's address each time (detect). Pure values, any thread.
class MailProvider
{
public:
    // In the order pickers list them.
    enum Kind { Gmail, Outlook, Yahoo, ICloud, Proton, Zoho, Custom };

    constexpr MailProvider(Kind kind = Custom) : m_kind(kind) {}
    Kind kind() const { return m_kind; }

    static QList<MailProvider> all();
    // The provider whose word the address's host holds (the whole text when it is no
    // address with a host); the first of gmail, outlook, yahoo, icloud, proton, zoho wins,
    // custom when none.
    static MailProvider detect(const QString &text);
    // By stored raw value ("gmail" …); custom for any other text.
    static MailProvider fromRawValue(const QString &raw);

    QString rawValue() const;
    QString label() const;
    // An icon name: freedesktop names for the icon theme.
    QString symbol() const;
    QColor tint() const;
    // The inbox address the account sheet fills in ("https://" for custom).
    QString startPage() const;
    // The hosts whose pages stay inside the mail view (and their sub-domains).
    QStringList allowedDomains() const;

    friend bool operator==(MailProvider a, MailProvider b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

// One web-mail account: a name and an address; everything else comes from the address.
struct MailAccount
{
    QUuid id;
    QString name;
    QString url; // as entered; parsed only when used
    std::optional<bool> fromDorvane;

    friend bool operator==(const MailAccount &, const MailAccount &) = default;

    // {"id","name","url"} and "fromDorvane" only when present.
    QJsonObject toJson() const;
    // Nothing when "id", "name" or "url" is missing or of the wrong type, "id" is no UUID
    // text, or "fromDorvane" is there but no Bool. Other keys are ignored.
    static std::optional<MailAccount> fromJson(const QJsonObject &object);

    static QByteArray encodeList(const QList<MailAccount> &accounts);
    // The stored list: a JSON array of account objects. One bad object makes the whole list
    // unreadable (nothing), so a list is never half taken over.
    static std::optional<QList<MailAccount>> decodeList(const QByteArray &json);

    // The stored list read up to `limit` accounts: those are read as decodeList reads the
    // whole list (one bad one makes it unreadable); the elements past them are not looked
    // at and come back as they were stored, so saving can put them back untouched.
    struct BoundedList
    {
        QList<MailAccount> accounts;
        QJsonArray beyond;
    };
    static std::optional<BoundedList> decodeList(const QByteArray &json, qsizetype limit);

    // The name ready to be joined with other text ("via <name>", "Opening <name>…"): see
    // isolatedText.
    QString isolatedName() const;

    // The page that starts a new message, or nothing (the views then offer no new message).
    // Callers pass MailProvider::detect(account.url).
    static std::optional<QUrl> composeURL(const MailAccount &account, MailProvider provider);

    // One entry of Dorvane's accounts file: "name" and "url" texts, the url an http(s)
    // address; "id" kept when it is a UUID text, else a new one. Nothing otherwise.
    static std::optional<MailAccount> fromDorvaneEntry(const QJsonValue &entry);

    // The provider's domains followed by the host of the account's own address (the empty
    // text when it has none).
    QStringList insideDomains() const;
};

// The all-zero id that stands for no account (the sidebar's "Set Up Mail" row).
QUuid mailSetupAccountID();

// The unread count of a page title: the first one to six digits in parentheses, 0 when none.
int unreadCountFromTitle(const QString &title);

// An unread count as a badge shows it: the number below 1000, else "999+"; empty for 0.
QString mailBadgeText(int count);

// `text` as one unit of its own direction inside other text: wrapped in U+2068 FIRST
// STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE when it holds a right-to-left letter, an
// Arabic digit or a direction control, so a Hebrew or Arabic name reads in its own order and
// leaves the order of what surrounds it (a count, "via ") alone. Controls inside are balanced
// first: a stray pop is dropped and what the text opens is closed, so no name reaches past
// its own end. Text without any of these comes back unchanged.
QString isolatedText(const QString &text);

// Whether the host (lowercased) is one of the domains or lies below one of them.
bool hostMatchesDomains(const QString &host, const QStringList &domains);
