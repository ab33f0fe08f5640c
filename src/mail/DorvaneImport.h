#pragma once

#include "mail/MailAccount.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

// Taking over the accounts and sign-ins of Dorvane, the maker's separate web-mail program.
// On Linux Dorvane keeps what Velto keeps, under its own data folder:
//   $XDG_DATA_HOME/Dorvane/accounts.json              its account list
//   $XDG_DATA_HOME/Dorvane/WebsiteDataStore/<id>/     one web profile per account
// and Velto's profiles lie in $XDG_DATA_HOME/Velto/WebsiteDataStore/<id>/ (MailStore), the
// folder named by the account id in lower case. Both are QtWebEngine profiles, so a sign-in
// moves by copying the profile's stored items. Pure file work, any thread.
namespace DorvaneImport {

// (own account id, Dorvane account id)
using AccountPair = QPair<QUuid, QUuid>;

// $XDG_DATA_HOME/Dorvane/accounts.json
QString accountsFile();
// $XDG_DATA_HOME/Dorvane/WebsiteDataStore
QString websiteDataRoot();
// $XDG_DATA_HOME/Velto/WebsiteDataStore: where each account's web profile is kept.
QString ownWebsiteDataRoot();
// The folder of one account's profile in a data root: the id in lower case.
QString storeFolder(const QString &root, const QUuid &id);

// The profile items a sign-in is made of, in copy order; caches stay behind.
QStringList signInItems();
// The profile item that holds the cookies.
QString cookiesFile();

// The accounts of Dorvane's file in its order; entries that break a rule are skipped; an
// unreadable file or one of another shape gives none. Reads at most a few megabytes.
QList<MailAccount> readDorvaneAccounts(const QString &file);

// For each own account in order: the Dorvane account with the same id, else the first one
// with exactly the same name and address; none otherwise.
QList<AccountPair> matchDorvaneAccounts(const QList<MailAccount> &own, const QList<MailAccount> &dorvane);

// Whether the profile folder holds cookies (the cookies file exists and is not empty).
bool hasSignInCookies(const QString &folder);

// Copies each pair's Dorvane profile into the own profile when the source holds a sign-in
// and the target holds none, so an own sign-in is never overwritten and a second run
// changes nothing. Returns the own ids whose sign-in arrived whole, in pair order.
QList<QUuid> copyDorvaneSignIns(const QList<AccountPair> &pairs, const QString &dorvaneRoot,
                                const QString &ownRoot);

// "Brought over N mail sign-in(s) from Dorvane".
QString broughtOverTitle(int count);

} // namespace DorvaneImport
