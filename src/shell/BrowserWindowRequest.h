#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// What opens a browser tab: an identity and the folder it shows. Every request made in the
// program carries a fresh id, so two requests for one folder open two tabs. Stored as
// {"id": "<uuid>", "folder": "file:///…"} so open tabs come back at the next launch.
struct BrowserWindowRequest
{
    QUuid id = QUuid::createUuid();
    QString folder; // an absolute local path

    static BrowserWindowRequest forFolder(const QString &folder);

    QJsonObject toJson() const;
    // Reads "id", then "folder"; none when either is missing or malformed (a folder must
    // be a local file URL).
    static std::optional<BrowserWindowRequest> fromJson(const QJsonObject &object);

    friend bool operator==(const BrowserWindowRequest &, const BrowserWindowRequest &) = default;
};

size_t qHash(const BrowserWindowRequest &request, size_t seed = 0);
