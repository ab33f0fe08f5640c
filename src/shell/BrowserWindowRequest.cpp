#include "shell/BrowserWindowRequest.h"

#include "platform/FileNames.h"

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
    // The exact bytes of the name: QUrl would store a byte that is not UTF-8 as U+FFFD, and
    // the tab would come back in another folder.
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("folder"), QString::fromLatin1(FileNames::fileUri(folder))}};
}

std::optional<BrowserWindowRequest> BrowserWindowRequest::fromJson(const QJsonObject &object)
{
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (!idValue.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(idValue.toString());
    if (id.isNull())
        return std::nullopt;
    const QJsonValue folderValue = object.value(QStringLiteral("folder"));
    if (!folderValue.isString())
        return std::nullopt;
    const QString text = folderValue.toString();
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    const std::optional<QString> folder = FileNames::pathOfFileUri(text.toUtf8());
    if (!folder || folder->isEmpty())
        return std::nullopt;
    return BrowserWindowRequest{id, *folder};
}

size_t qHash(const BrowserWindowRequest &request, size_t seed)
{
    return qHashMulti(seed, request.id, request.folder);
}
