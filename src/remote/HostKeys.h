#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A server whose key ssh does not know yet. ssh runs in batch mode and never asks on a
// terminal; instead the window shows the key's fingerprint and, when the person trusts it,
// the key is written to their known-hosts file the way ssh itself would write it. A key that
// changed is never offered: ssh refuses it and so does Velto (sshErrorMessage).
struct HostKeyOffer
{
    QString target;          // the ssh target it was asked for
    QString shownHost;       // the host as people read it
    QString knownHostsFile;  // the first UserKnownHostsFile of the configuration
    QString hostField;       // "host", or "[host]:port" off port 22 (a HostKeyAlias wins)
    bool hashNames = false;  // HashKnownHosts: the field goes in hashed, as ssh writes it
    QList<QByteArray> keys;  // "TYPE BASE64", as the server offered them
    QStringList fingerprints; // "SHA256:… (ED25519)", one per key

    // "The authenticity of …": the question's text with every fingerprint.
    QString question() const;
};

// Asks the configuration where the host is (ssh -G) and the server for its keys
// (ssh-keyscan), then their fingerprints (ssh-keygen -l). Nothing, with a sentence in
// `error`, when the server offered no key. Blocking (child processes with a time-out): call it
// on a worker.
std::optional<HostKeyOffer> scanHostKeys(const QString &target, QString *error);

// Appends the offered keys to the known-hosts file (its folder made 0700 and the file 0600
// when missing). An empty text when done, else the sentence why not. Blocking: call it on a
// worker.
QString trustHostKeys(const HostKeyOffer &offer);

// The known-hosts field "|1|salt|hash" of `host` for the given 20-byte salt (HMAC-SHA1, as
// ssh hashes names). Pure.
QByteArray hashedHostField(const QByteArray &host, const QByteArray &salt);
