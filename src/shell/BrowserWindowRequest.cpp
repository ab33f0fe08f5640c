/*
 * Turns a tab request into JSON and back. Reading keeps the stored id, so a restored request
 * equals the saved one, and a bad entry gives nothing at all.
 */
#include "shell/BrowserWindowRequest.h"

#include <QHashFunctions>
#include <QUrl>

BrowserWindowRequest BrowserWindowRequest::forFolder(const QString &folder)
{
    BrowserWindowRequest request;
    request.folder = folder;
    return request;
}

QJsonObject BrowserWindowRequest::toJson() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("folder"), QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)}};
}

std::optional<BrowserWindowRequest> BrowserWindowRequest::fromJson(const QJsonObject &object)
{
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (!idValue.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(idValue.toString());
    // Text that is no UUID parses to the null id, which malformed entries would otherwise share.
    if (id.isNull())
        return std::nullopt;
    const QJsonValue folderValue = object.value(QStringLiteral("folder"));
    if (!folderValue.isString())
        return std::nullopt;
    const QUrl url(folderValue.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return BrowserWindowRequest{id, url.toLocalFile()};
}

size_t qHash(const BrowserWindowRequest &request, size_t seed)
{
    // Hashes the same two fields that equality compares.
    return qHashMulti(seed, request.id, request.folder);
}
